#include "interferers.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>
#include <optional>

#include "kernelfiles.h"
#include "paths.h"
#include "portidentity.h"
#include "processes.h"
#include "systemports.h"

namespace {

// USB serial bridges: the chips of most scan tools' USB adapters, which brltty's rules also
// claim, since some braille displays are built on them.
constexpr const char* kSerialBridges[] = {
    "0403:6001", "0403:6010", "0403:6014", "0403:6015",  // FTDI
    "10c4:ea60", "10c4:ea70", "10c4:ea71", "10c4:ea80",  // Silicon Labs CP210x
    "1a86:5523", "1a86:7523", "1a86:55d4", "1a86:7522",  // WCH CH340, CH341
    "067b:2303", "067b:23a3",                            // Prolific PL2303
};

bool IsSerialBridge(const QString& vidPid) {
    return std::any_of(std::begin(kSerialBridges), std::end(kSerialBridges),
                       [&vidPid](const char* bridge) { return vidPid == QLatin1String(bridge); });
}

bool HasTty(const QString& usbDevice) {
    return QDirIterator(usbDevice, {QStringLiteral("tty*")}, QDir::Dirs | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories)
        .hasNext();
}

// Whether udev's rules for brltty have named a braille driver for the USB device at `usbDevice`:
// they do so for the serial bridges that braille displays are built on.
bool MarkedForBrltty(const QString& usbDevice, const TSystemRoots& roots) {
    const QString number = SysfsAttribute(usbDevice, "dev");  // "189:3"
    if (number.isEmpty()) return false;
    const QList<QByteArray> properties =
        ReadSmallFile(roots.Udev + QStringLiteral("/data/c") + number).split('\n');
    const QByteArray driver = "E:BRLTTY_BRAILLE_DRIVER=";
    return std::any_of(properties.begin(), properties.end(), [&driver](const QByteArray& line) {
        // An empty driver is how a rule of the user's keeps brltty off.
        return line.startsWith(driver) && !line.mid(driver.size()).isEmpty();
    });
}

QList<TNotProbed> AdaptersTakenByBrltty(const TSystemRoots& roots) {
    QList<TNotProbed> taken;
    const std::optional<qint64> brltty = ProcessNamed(QStringLiteral("brltty"), roots.Proc);
    const QDir devices(roots.Sysfs + QStringLiteral("/bus/usb/devices"));
    for (const QString& entry : devices.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString dir = devices.filePath(entry);
        const QString vidPid =
            SysfsAttribute(dir, "idVendor") + u':' + SysfsAttribute(dir, "idProduct");
        if (!IsSerialBridge(vidPid) || HasTty(dir) || !(brltty || MarkedForBrltty(dir, roots)))
            continue;
        TNotProbed adapter;
        adapter.Kind = TNotProbed::TKind::TakenByBrltty;
        adapter.VidPid = StdString(vidPid);
        adapter.Description = StdString(SysfsAttribute(dir, "product"));
        adapter.BrlttyPid = brltty;
        taken.append(adapter);
    }
    return taken;
}

}  // namespace

QList<TNotProbed> PortsNotProbed(const TSystemRoots& roots) {
    QList<TNotProbed> ports;
    for (const QString& console : ConsoleDevices(roots))
        ports.append(TNotProbed{TNotProbed::TKind::Console, StdString(console), {}, {}, {}});
    ports += AdaptersTakenByBrltty(roots);
    return ports;
}
