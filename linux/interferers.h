#pragma once
// What keeps a scan tool's port from a search without being a fault of the port: services that
// take serial adapters for devices of their own, and the kernel's console. Each is named with
// its remedy.

#include <QList>
#include <QString>

struct TPortHolder;
struct TPortIdentity;
struct TSystemRoots;

// A serial device the machine has that a search leaves out, and why.
struct TNotProbed {
    enum class TKind { Console, TakenByBrltty } Kind = TKind::Console;
    QString Device;  // its path; empty for an adapter that has no port
    QString VidPid;  // a USB adapter's vendor and product, "1a86:7523"
    QString Description;
    QString Reason;  // a sentence for the user, with the remedy
};

// The UARTs that are the kernel's console, and the USB serial adapters that have no port because
// brltty has taken them: brltty runs, or udev has marked the adapter as brltty's.
QList<TNotProbed> PortsNotProbed(const TSystemRoots& roots);

// What to do about `holder`, a service known to take serial ports (ModemManager, gpsd), holding
// the port that `identity` describes; empty for any other holder.
QString HolderRemedy(const TPortHolder& holder, const TPortIdentity& identity);
