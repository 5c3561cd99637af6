/*
 * Builds what identifies a serial port from sysfs and the links under /dev, without opening it.
 * IdentityWith does the work: it sets the device and its stable name, then either reads a
 * Bluetooth port's remote or climbs to the USB device behind the tty and copies its attributes.
 * The plural functions build one TDeviceLinks and reuse it for every device, so the links are
 * resolved once per call.
 */
#include "portidentity.h"

#include "bluetooth.h"
#include "devicelinks.h"
#include "kernelfiles.h"
#include "paths.h"

namespace {

// The sysfs directory of the USB device behind `device`: the nearest ancestor of its tty's
// device that carries a USB vendor number. Empty for a port on no USB device.
QString UsbDeviceDirOf(const QString& device, const TSystemRoots& roots) {
    const QString tty = TtyDirOf(device, roots);
    if (tty.isEmpty()) return {};
    // Canonical like the walked path, so the prefix test compares like with like; the bound stops
    // the climb at the sysfs root.
    const QString sysfs = CanonicalPath(roots.Sysfs);
    QString dir = CanonicalPath(tty + QStringLiteral("/device"));
    // Drops one path component per step: an interface directory has no idVendor, and its parent
    // USB device does, so the parent is returned.
    for (; !dir.isEmpty() && dir.startsWith(sysfs + u'/'); dir = dir.section(u'/', 0, -2))
        if (PathExists(dir + QStringLiteral("/idVendor"))) return dir;
    return {};
}

TPortIdentity IdentityWith(const QString& device, const TSystemRoots& roots,
                           const TDeviceLinks& links) {
    TPortIdentity identity;
    identity.Device = StdString(device);
    identity.StableName = StdString(links.StableNameOf(device));
    // A connected Bluetooth port sits under the Bluetooth adapter, which is no part of it.
    if (const QString tty = TtyDirOf(device, roots); IsRfcommTty(tty)) {
        ReadRemote(identity, tty);
        return identity;
    }
    const QString usb = UsbDeviceDirOf(device, roots);
    if (usb.isEmpty()) return identity;
    identity.Manufacturer = StdString(SysfsAttribute(usb, "manufacturer"));
    identity.Description = StdString(SysfsAttribute(usb, "product"));
    identity.SerialNumber = StdString(SysfsAttribute(usb, "serial"));
    const QString vendor = SysfsAttribute(usb, "idVendor");
    const QString product = SysfsAttribute(usb, "idProduct");
    // Both numbers are needed: attributes 1a2b and 3c4d give "1a2b:3c4d", and one alone gives no
    // VidPid.
    if (!vendor.isEmpty() && !product.isEmpty()) identity.VidPid = StdString(vendor + u':' + product);
    return identity;
}

}  // namespace

QString StableNameOf(const QString& device, const QString& devRoot) {
    return TDeviceLinks(devRoot).StableNameOf(device);
}

QStringList StableNamesOf(const QStringList& devices, const QString& devRoot) {
    const TDeviceLinks links(devRoot);
    QStringList names;
    for (const QString& device : devices) names.append(links.StableNameOf(device));
    return names;
}

TPortIdentity PortIdentityOf(const QString& device, const TSystemRoots& roots) {
    return IdentityWith(device, roots, TDeviceLinks(roots.Dev));
}

QList<TPortIdentity> PortIdentitiesOf(const QStringList& devices, const TSystemRoots& roots) {
    const TDeviceLinks links(roots.Dev);
    QList<TPortIdentity> identities;
    for (const QString& device : devices) identities.append(IdentityWith(device, roots, links));
    return identities;
}
