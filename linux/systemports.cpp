#include "systemports.h"

#include <unistd.h>
#include <QSet>

#include <cerrno>
#include <cstring>

#include "bluetooth.h"
#include "kernelfiles.h"
#include "paths.h"

namespace {

// sysfs spells a device in a subdirectory of /dev with '!' for '/': usb!ttyUSB0 is
// /dev/usb/ttyUSB0.
QString DeviceNameOf(QString ttyName) {
    return ttyName.replace(u'!', u'/');
}

QString TtyNameOf(QString deviceName) {
    return deviceName.replace(u'/', u'!');
}

// The tty names the kernel writes its console to: a byte written there lands in its log.
QSet<QString> ConsoleNames(const TSystemRoots& roots) {
    QSet<QString> names;
    const QByteArray active =
        ReadSmallFile(roots.Sysfs + QStringLiteral("/class/tty/console/active"));
    for (const QByteArray& name : active.simplified().split(' '))
        if (!name.isEmpty()) names.insert(QString::fromLocal8Bit(name));
    for (const QByteArray& line :
         ReadSmallFile(roots.Proc + QStringLiteral("/consoles")).split('\n')) {
        const QByteArray name = line.simplified().split(' ').value(0);
        if (!name.isEmpty()) names.insert(QString::fromLocal8Bit(name));
    }
    return names;
}

// A serial-core slot whose UART type is 0 (unknown) has no UART behind it; opening it fails.
bool IsEmptySlot(const QString& ttyDir) {
    const QByteArray type = ReadSmallFile(ttyDir + QStringLiteral("/type")).trimmed();
    return type == "0";
}

enum class TTtyKind { Other, Port, Console };

TTtyKind KindOf(const QString& ttyDir, const QString& name, const QSet<QString>& consoles) {
    // Virtual terminals, pseudo-terminals and the like have no device behind them; nor has a
    // Bluetooth port while its link is down, which opening it brings up.
    if (!PathExists(ttyDir + QStringLiteral("/device")))
        return name.startsWith(QLatin1String("rfcomm")) && IsRfcommTty(ttyDir) ? TTtyKind::Port
                                                                               : TTtyKind::Other;
    if (IsEmptySlot(ttyDir)) return TTtyKind::Other;
    return consoles.contains(name) ? TTtyKind::Console : TTtyKind::Port;
}

// The devices of ttys of that kind, in the order of their names.
QStringList DevicesOf(TTtyKind kind, const TSystemRoots& roots) {
    const QString ttys = roots.Sysfs + QStringLiteral("/class/tty");
    const QSet<QString> consoles = ConsoleNames(roots);
    QStringList devices;
    for (const QString& entry : DirectoryEntries(ttys)) {
        if (entry.startsWith(u'.')) continue;  // no tty's; a fake tree keeps its devices there
        const QString name = DeviceNameOf(entry);
        if (KindOf(ttys + u'/' + entry, name, consoles) == kind)
            devices.append(roots.Dev + u'/' + name);
    }
    return devices;
}

}  // namespace

QStringList SerialDevices(const TSystemRoots& roots) {
    return DevicesOf(TTtyKind::Port, roots);
}

QStringList ConsoleDevices(const TSystemRoots& roots) {
    return DevicesOf(TTtyKind::Console, roots);
}

std::optional<TListingFault> SerialDevicesProblem(const TSystemRoots& roots) {
    const QString ttys = roots.Sysfs + QStringLiteral("/class/tty");
    if (::access(PathBytes(ttys).constData(), R_OK | X_OK) == 0) return std::nullopt;
    return TListingFault{StdString(ttys), std::strerror(errno)};
}

QString TtyDirOf(const QString& device, const TSystemRoots& roots) {
    if (!device.startsWith(roots.Dev + u'/')) return {};
    return roots.Sysfs + QStringLiteral("/class/tty/") +
           TtyNameOf(device.mid(roots.Dev.size() + 1));
}
