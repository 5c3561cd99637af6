#pragma once
// What a user recognises a serial port by, found without opening it: the USB device's own
// description in sysfs, and the udev link that names the port stably; for a Bluetooth port, its
// remote.

#include <QStringList>

#include "portfacts.h"
#include "systemports.h"

// The link under devRoot/serial/by-id that resolves to `device`, or under by-path when by-id
// has none; empty when neither has one.
QString StableNameOf(const QString& device, const QString& devRoot = QStringLiteral("/dev"));
// The same for each of `devices`, in their order, the links resolved once for them all.
QStringList StableNamesOf(const QStringList& devices,
                          const QString& devRoot = QStringLiteral("/dev"));

// The identity of `device` (a path under roots.Dev): its stable name, and for a USB device the
// maker, product, vendor and product numbers and serial number that sysfs holds for it; for a
// Bluetooth port its remote's address and channel, but not its name, which BlueZ holds.
TPortIdentity PortIdentityOf(const QString& device, const TSystemRoots& roots = {});

// The identities of `devices`, in the same order; the stable names' links are resolved once for
// them all, not once a device.
QList<TPortIdentity> PortIdentitiesOf(const QStringList& devices, const TSystemRoots& roots = {});
