#include "interferers.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>
#include <optional>

#include "portholder.h"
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

QString BrlttyReason(std::optional<qint64> brltty, const QString& adapter) {
    const QString remedy = QStringLiteral(
        "If you use no braille display, remove brltty (sudo apt remove brltty), then unplug the "
        "adapter and plug it in again.");
    if (brltty)
        return QStringLiteral(
                   "brltty (PID %1), the braille display service, has taken the USB serial "
                   "adapter %2, so it has no serial port. %3")
            .arg(*brltty)
            .arg(adapter, remedy);
    return QStringLiteral(
               "udev has marked the USB serial adapter %1 as a braille display for brltty, so it "
               "has no serial port. %2")
        .arg(adapter, remedy);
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
        const QString product = SysfsAttribute(dir, "product");
        const QString adapter =
            product.isEmpty() ? vidPid : QStringLiteral("%1 (%2)").arg(vidPid, product);
        taken.append(
            {TNotProbed::TKind::TakenByBrltty, {}, vidPid, product, BrlttyReason(brltty, adapter)});
    }
    return taken;
}

}  // namespace

QList<TNotProbed> PortsNotProbed(const TSystemRoots& roots) {
    QList<TNotProbed> ports;
    for (const QString& console : ConsoleDevices(roots))
        ports.append(
            {TNotProbed::TKind::Console,
             console,
             {},
             {},
             QStringLiteral("the kernel's console, where it writes its messages. To use it for a "
                            "scan tool, remove its console= entry from the kernel's command line "
                            "(/proc/cmdline shows it), then restart the computer.")});
    ports += AdaptersTakenByBrltty(roots);
    return ports;
}

QString HolderRemedy(const TPortHolder& holder, const TPortIdentity& identity) {
    if (holder.Program == QLatin1String("ModemManager")) {
        const QString stop = QStringLiteral(
            "ModemManager probes serial ports for modems: stop it (sudo systemctl stop "
            "ModemManager)");
        const QStringList usb = identity.VidPid.split(u':');
        if (usb.size() != 2) return stop + u'.';
        return stop + QStringLiteral(
                          ", or keep it off this adapter with a udev rule, a file in "
                          "/etc/udev/rules.d such as 99-scan-tool.rules holding the line "
                          "ATTRS{idVendor}==\"%1\", ATTRS{idProduct}==\"%2\", "
                          "ENV{ID_MM_DEVICE_IGNORE}=\"1\", then plug the adapter in again.")
                          .arg(usb[0], usb[1]);
    }
    if (holder.Program == QLatin1String("gpsd"))
        return QStringLiteral(
            "gpsd, the GPS service, takes USB serial adapters that may be GPS receivers: stop it "
            "(sudo systemctl stop gpsd.socket gpsd), or set USBAUTO=\"false\" in "
            "/etc/default/gpsd.");
    return {};
}
