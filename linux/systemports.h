#pragma once
// The machine's serial devices a scan tool can be on, found in sysfs without opening any of
// them: ttys backed by a device, and Bluetooth ports, which have none while their link is down;
// less the kernel's consoles and the on-board UART slots that have no UART behind them.

#include <QString>
#include <QStringList>
#include <optional>

#include "portfacts.h"
#include "portholder.h"

// Where to look; the real system's places unless a test passes its own trees.
struct TSystemRoots {
    QString Sysfs = QStringLiteral("/sys");
    QString Proc = QStringLiteral("/proc");
    QString Dev = QStringLiteral("/dev");
    QString Udev = QStringLiteral("/run/udev");  // udev's database of device properties
    QString SystemBus{};                         // a D-Bus address; empty for the system bus
    // The Wine prefix whose COM names the ports are also known by; empty to look in none. Only
    // the program's entries name the user's own, so that nothing else reads it by chance.
    QString WinePrefix{};
    // Where the ports' lock files are: a fake tree's own, so that a real program's lock on a
    // port of the same name never reaches a test, nor a test's lock the machine.
    QStringList LockDirs = TPortHolderRoots{}.LockDirs;
};

// Device paths, such as /dev/ttyUSB0, in the order of their names.
QStringList SerialDevices(const TSystemRoots& roots = {});

// The UARTs that SerialDevices leaves out because they are the kernel's console.
QStringList ConsoleDevices(const TSystemRoots& roots = {});

// Why SerialDevices cannot look for the serial devices; empty when it can.
std::optional<TListingFault> SerialDevicesProblem(const TSystemRoots& roots = {});

// The sysfs directory that describes the tty at `device` (a path under roots.Dev), such as
// /sys/class/tty/ttyUSB0; empty for a path outside roots.Dev.
QString TtyDirOf(const QString& device, const TSystemRoots& roots = {});
