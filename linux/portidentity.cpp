#include "portidentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "bluetooth.h"

namespace {

QString LinkTo(const QString& canonicalDevice, const QString& linkDir) {
    const QDir dir(linkDir);
    for (const QFileInfo& link : dir.entryInfoList(QDir::System | QDir::Files, QDir::Name))
        if (link.isSymLink() && link.canonicalFilePath() == canonicalDevice)
            return link.absoluteFilePath();
    return {};
}

// The sysfs directory of the USB device behind `device`: the nearest ancestor of its tty's
// device that carries a USB vendor number. Empty for a port on no USB device.
QString UsbDeviceDirOf(const QString& device, const TSystemRoots& roots) {
    const QString tty = TtyDirOf(device, roots);
    if (tty.isEmpty()) return {};
    const QString sysfs = QFileInfo(roots.Sysfs).canonicalFilePath();
    QString dir = QFileInfo(tty + QStringLiteral("/device")).canonicalFilePath();
    for (; !dir.isEmpty() && dir.startsWith(sysfs + u'/'); dir = QFileInfo(dir).path())
        if (QFileInfo::exists(dir + QStringLiteral("/idVendor"))) return dir;
    return {};
}

}  // namespace

QString StableNameOf(const QString& device, const QString& devRoot) {
    const QString canonical = QFileInfo(device).canonicalFilePath();
    if (canonical.isEmpty()) return {};
    const QString byId = LinkTo(canonical, devRoot + QStringLiteral("/serial/by-id"));
    return byId.isEmpty() ? LinkTo(canonical, devRoot + QStringLiteral("/serial/by-path")) : byId;
}

TPortIdentity PortIdentityOf(const QString& device, const TSystemRoots& roots) {
    TPortIdentity identity;
    identity.Device = device;
    identity.StableName = StableNameOf(device, roots.Dev);
    // A connected Bluetooth port sits under the Bluetooth adapter, which is no part of it.
    if (const QString tty = TtyDirOf(device, roots); IsRfcommTty(tty)) {
        ReadRemote(identity, tty);
        return identity;
    }
    const QString usb = UsbDeviceDirOf(device, roots);
    if (usb.isEmpty()) return identity;
    const auto attribute = [&usb](const char* name) {
        QFile file(usb + u'/' + QLatin1String(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.read(256)).trimmed()
                                              : QString();
    };
    identity.Manufacturer = attribute("manufacturer");
    identity.Description = attribute("product");
    identity.SerialNumber = attribute("serial");
    const QString vendor = attribute("idVendor");
    const QString product = attribute("idProduct");
    if (!vendor.isEmpty() && !product.isEmpty()) identity.VidPid = vendor + u':' + product;
    return identity;
}

QStringList DescribeIdentity(const TPortIdentity& identity) {
    QStringList lines{identity.Device};
    if (!identity.StableName.isEmpty()) lines.append(identity.StableName);
    const QString product =
        QStringList{identity.Manufacturer, identity.Description}.join(u' ').trimmed();
    if (!product.isEmpty()) lines.append(product);
    QStringList usb;
    if (!identity.VidPid.isEmpty()) usb.append(QStringLiteral("USB ") + identity.VidPid);
    if (!identity.SerialNumber.isEmpty())
        usb.append(QStringLiteral("serial number ") + identity.SerialNumber);
    if (!usb.isEmpty()) lines.append(usb.join(QStringLiteral(", ")));
    if (identity.IsBluetooth())
        lines.append(QStringLiteral("Bluetooth: ") + DescribeRemote(identity));
    return lines;
}
