#include "portidentity.h"

#include <sys/stat.h>
#include <QHash>

#include "bluetooth.h"
#include "kernelfiles.h"
#include "paths.h"

namespace {

// The stable name of each device that has one, by the device's canonical path: its first by-id
// link by name, or its first by-path link when it has no by-id one.
using TStableNames = QHash<QString, QString>;

TStableNames StableNames(const QString& devRoot) {
    TStableNames names;
    for (const char* folder : {"/serial/by-id", "/serial/by-path"}) {
        const QString dir = devRoot + QLatin1String(folder);
        for (const QString& entry : DirectoryEntries(dir)) {
            const QString link = dir + u'/' + entry;
            struct stat st {};
            if (::lstat(PathBytes(link).constData(), &st) != 0 || !S_ISLNK(st.st_mode)) continue;
            if (const QString device = CanonicalPath(link);
                !device.isEmpty() && !names.contains(device))
                names.insert(device, link);
        }
    }
    return names;
}

// The sysfs directory of the USB device behind `device`: the nearest ancestor of its tty's
// device that carries a USB vendor number. Empty for a port on no USB device.
QString UsbDeviceDirOf(const QString& device, const TSystemRoots& roots) {
    const QString tty = TtyDirOf(device, roots);
    if (tty.isEmpty()) return {};
    const QString sysfs = CanonicalPath(roots.Sysfs);
    QString dir = CanonicalPath(tty + QStringLiteral("/device"));
    for (; !dir.isEmpty() && dir.startsWith(sysfs + u'/'); dir = dir.section(u'/', 0, -2))
        if (PathExists(dir + QStringLiteral("/idVendor"))) return dir;
    return {};
}

TPortIdentity IdentityWith(const QString& device, const TSystemRoots& roots,
                           const TStableNames& stableNames) {
    TPortIdentity identity;
    identity.Device = StdString(device);
    identity.StableName = StdString(stableNames.value(CanonicalPath(device)));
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
    if (!vendor.isEmpty() && !product.isEmpty()) identity.VidPid = StdString(vendor + u':' + product);
    return identity;
}

}  // namespace

QString StableNameOf(const QString& device, const QString& devRoot) {
    return StableNames(devRoot).value(CanonicalPath(device));
}

QStringList StableNamesOf(const QStringList& devices, const QString& devRoot) {
    const TStableNames stableNames = StableNames(devRoot);
    QStringList names;
    for (const QString& device : devices) names.append(stableNames.value(CanonicalPath(device)));
    return names;
}

TPortIdentity PortIdentityOf(const QString& device, const TSystemRoots& roots) {
    return IdentityWith(device, roots, StableNames(roots.Dev));
}

QList<TPortIdentity> PortIdentitiesOf(const QStringList& devices, const TSystemRoots& roots) {
    const TStableNames stableNames = StableNames(roots.Dev);
    QList<TPortIdentity> identities;
    for (const QString& device : devices)
        identities.append(IdentityWith(device, roots, stableNames));
    return identities;
}
