#pragma once
// The machine's serial devices a scan tool can be on, found in sysfs without opening any of
// them: ttys backed by a device, less the kernel's consoles and the on-board UART slots that
// have no UART behind them.

#include <QString>
#include <QStringList>

// Where to look; the real system's places unless a test passes its own trees.
struct TSystemRoots {
    QString Sysfs = QStringLiteral("/sys");
    QString Proc = QStringLiteral("/proc");
    QString Dev = QStringLiteral("/dev");
};

// Device paths, such as /dev/ttyUSB0, in the order of their names.
QStringList SerialDevices(const TSystemRoots& roots = {});

// Why SerialDevices cannot look for the serial devices, as a sentence; empty when it can.
QString SerialDevicesProblem(const TSystemRoots& roots = {});

// The sysfs directory that describes the tty at `device` (a path under roots.Dev), such as
// /sys/class/tty/ttyUSB0; empty for a path outside roots.Dev.
QString TtyDirOf(const QString& device, const TSystemRoots& roots = {});
