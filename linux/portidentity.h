#pragma once
// What a user recognises a serial port by, found without opening it: the USB device's own
// description in sysfs, and the udev link that names the port stably.

#include <QStringList>

#include "systemports.h"

// What a user recognises a port by. Fields not known are empty.
struct TPortIdentity {
    QString Device;       // /dev/ttyUSB0
    QString StableName;   // its /dev/serial/by-id (or by-path) name, which survives replugging
    QString Description;  // the product, as the device or its driver names it
    QString Manufacturer;
    QString VidPid;  // USB vendor and product, "0403:6001"
    QString SerialNumber;
};

// The link under devRoot/serial/by-id that resolves to `device`, or under by-path when by-id
// has none; empty when neither has one.
QString StableNameOf(const QString& device, const QString& devRoot = QStringLiteral("/dev"));

// The identity of `device` (a path under roots.Dev): its stable name, and for a USB device the
// maker, product, vendor and product numbers and serial number that sysfs holds for it.
TPortIdentity PortIdentityOf(const QString& device, const TSystemRoots& roots = {});

// The identities of `devices`, in the same order; the stable names' links are resolved once for
// them all, not once a device.
QList<TPortIdentity> PortIdentitiesOf(const QStringList& devices, const TSystemRoots& roots = {});

// The identity as lines for a person: the device path, then each of the stable name, the maker
// and product, and the USB numbers that is known.
QStringList DescribeIdentity(const TPortIdentity& identity);
