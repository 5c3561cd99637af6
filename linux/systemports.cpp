#include "systemports.h"

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>

namespace {

// sysfs spells a device in a subdirectory of /dev with '!' for '/': usb!ttyUSB0 is
// /dev/usb/ttyUSB0.
QString DeviceNameOf(QString ttyName) {
    return ttyName.replace(u'!', u'/');
}

QString TtyNameOf(QString deviceName) {
    return deviceName.replace(u'/', u'!');
}

QByteArray ReadSmall(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
}

// The tty names the kernel writes its console to: a byte written there lands in its log.
QSet<QString> ConsoleNames(const TSystemRoots& roots) {
    QSet<QString> names;
    const QByteArray active = ReadSmall(roots.Sysfs + QStringLiteral("/class/tty/console/active"));
    for (const QByteArray& name : active.simplified().split(' '))
        if (!name.isEmpty()) names.insert(QString::fromLocal8Bit(name));
    for (const QByteArray& line : ReadSmall(roots.Proc + QStringLiteral("/consoles")).split('\n')) {
        const QByteArray name = line.simplified().split(' ').value(0);
        if (!name.isEmpty()) names.insert(QString::fromLocal8Bit(name));
    }
    return names;
}

// A serial-core slot whose UART type is 0 (unknown) has no UART behind it; opening it fails.
bool IsEmptySlot(const QString& ttyDir) {
    const QByteArray type = ReadSmall(ttyDir + QStringLiteral("/type")).trimmed();
    return type == "0";
}

}  // namespace

QStringList SerialDevices(const TSystemRoots& roots) {
    const QDir ttys(roots.Sysfs + QStringLiteral("/class/tty"));
    const QSet<QString> consoles = ConsoleNames(roots);
    QStringList devices;
    for (const QString& entry :
         ttys.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
        const QString dir = ttys.filePath(entry);
        // Virtual terminals, pseudo-terminals and the like have no device behind them.
        if (!QFileInfo::exists(dir + QStringLiteral("/device"))) continue;
        const QString name = DeviceNameOf(entry);
        if (consoles.contains(name) || IsEmptySlot(dir)) continue;
        devices.append(roots.Dev + u'/' + name);
    }
    return devices;
}

QString SerialDevicesProblem(const TSystemRoots& roots) {
    const QString ttys = roots.Sysfs + QStringLiteral("/class/tty");
    if (::access(QFile::encodeName(ttys).constData(), R_OK | X_OK) == 0) return {};
    return QStringLiteral("Cannot list the serial ports: %1 cannot be read (%2).")
        .arg(ttys, QString::fromLocal8Bit(std::strerror(errno)));
}

QString TtyDirOf(const QString& device, const TSystemRoots& roots) {
    if (!device.startsWith(roots.Dev + u'/')) return {};
    return roots.Sysfs + QStringLiteral("/class/tty/") +
           TtyNameOf(device.mid(roots.Dev.size() + 1));
}
