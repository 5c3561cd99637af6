#pragma once
// The names of remote Bluetooth devices, as BlueZ, the Linux Bluetooth service, knows them.

#include <QHash>
#include <QString>
#include <chrono>

// How long a listing waits for BlueZ's names before it shows its ports without them.
inline constexpr std::chrono::milliseconds kBluezNamesLimit{500};

// Each remote device BlueZ knows, by address in upper case ("00:1D:A5:68:98:8B"), with the name
// the user gave it (its alias), or the name it gives itself. Asked over the D-Bus system bus
// ($DBUS_SYSTEM_BUS_ADDRESS, or the usual socket), or the bus at `busAddress`; only a unix
// socket's address is tried. Everything, from connecting to the bus through its welcome to
// BlueZ's answer, gets `limit` from the call's start, and then the call gives up with nothing.
// Empty, at once, when there is no bus or BlueZ is not on it: the call starts no service. Also
// empty, at once, on a quit signal (CaughtQuitSignal), which it wakes for. It blocks its caller,
// but within `limit`, and runs no event loop.
QHash<QString, QString> BluezDeviceNames(const QString& busAddress = {},
                                         std::chrono::milliseconds limit = kBluezNamesLimit);
