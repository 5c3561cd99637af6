/*
 * Tells a user which serial port is meant without opening it: its device path, the first udev link
 * under serial/by-id (else by-path) that resolves to the same canonical path, and the USB data
 * that QSerialPortInfo gives. DescribeIdentity turns that identity into one line for each part
 * that is known.
 */
#include "portidentity.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

namespace {

QString LinkTo(const QString& canonicalDevice, const QString& linkDir) {
    const QDir dir(linkDir);
    // A link to a device node does not count as a file, so QDir::System is needed to list it. Name
    // order makes the first match the same on every call.
    for (const QFileInfo& link : dir.entryInfoList(QDir::System | QDir::Files, QDir::Name))
        if (link.isSymLink() && link.canonicalFilePath() == canonicalDevice)
            return link.absoluteFilePath();
    return {};
}

}  // namespace

QString StableNameOf(const QString& device, const QString& devRoot) {
    const QString canonical = QFileInfo(device).canonicalFilePath();
    // A device that does not resolve gets no stable name.
    if (canonical.isEmpty()) return {};
    const QString byId = LinkTo(canonical, devRoot + QStringLiteral("/serial/by-id"));
    return byId.isEmpty() ? LinkTo(canonical, devRoot + QStringLiteral("/serial/by-path")) : byId;
}

TPortIdentity PortIdentityFrom(const QSerialPortInfo& info, const QString& devRoot) {
    TPortIdentity identity;
    identity.Device = info.systemLocation();
    identity.StableName = StableNameOf(identity.Device, devRoot);
    identity.Description = info.description();
    identity.Manufacturer = info.manufacturer();
    if (info.hasVendorIdentifier() && info.hasProductIdentifier())
        identity.VidPid =
            QString::asprintf("%04x:%04x", info.vendorIdentifier(), info.productIdentifier());
    identity.SerialNumber = info.serialNumber();
    return identity;
}

QStringList DescribeIdentity(const TPortIdentity& identity) {
    QStringList lines{identity.Device};
    if (!identity.StableName.isEmpty()) lines.append(identity.StableName);
    // The join is trimmed so that a missing maker or product leaves no stray space: "FTDI" and ""
    // give "FTDI".
    const QString product =
        QStringList{identity.Manufacturer, identity.Description}.join(u' ').trimmed();
    if (!product.isEmpty()) lines.append(product);
    QStringList usb;
    if (!identity.VidPid.isEmpty()) usb.append(QStringLiteral("USB ") + identity.VidPid);
    if (!identity.SerialNumber.isEmpty())
        usb.append(QStringLiteral("serial number ") + identity.SerialNumber);
    // For example "USB 0403:6001, serial number X"; the line is left out when neither part is
    // known.
    if (!usb.isEmpty()) lines.append(usb.join(QStringLiteral(", ")));
    return lines;
}
