#pragma once
// The names of remote Bluetooth devices, as BlueZ, the Linux Bluetooth service, knows them.

#include <QHash>
#include <QString>

// Each remote device BlueZ knows, by address in upper case ("00:1D:A5:68:98:8B"), with the name
// the user gave it (its alias), or the name it gives itself. Asked over the D-Bus system bus, or
// the bus at `busAddress`. Empty, at once, when there is no bus or BlueZ is not running: the
// call starts no service. A BlueZ that does not answer is given half a second.
QHash<QString, QString> BluezDeviceNames(const QString& busAddress = {});
