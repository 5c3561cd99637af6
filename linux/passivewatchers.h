#pragma once
// Programs that keep a serial port open without ever reading or writing it, which are no reason
// to stay off the port.

#include <QString>

// Whether process `pid` (under the proc tree `proc`) is such a program: blueman's RFCOMM watcher,
// which holds a Bluetooth port open read-only only to learn when it goes away. It is told by its
// command line, "python3 /usr/libexec/blueman-rfcomm-watcher /dev/rfcomm0" or the script run
// directly, since the kernel cuts its name to "blueman-rfcomm-".
bool IsPassiveWatcher(qint64 pid, const QString& proc);
