#pragma once
// What a user recognises a serial port by, found without opening it: the USB device's own
// description in sysfs, and the udev link that names the port stably; for a Bluetooth port, its
// remote.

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
    // A Bluetooth port's remote: its address, its RFCOMM channel, the name BlueZ knows it by.
    QString BluetoothAddress{};  // "00:1D:A5:68:98:8B"
    int BluetoothChannel = 0;
    QString BluetoothName{};
    bool IsBluetooth() const { return !BluetoothAddress.isEmpty(); }
};

// The link under devRoot/serial/by-id that resolves to `device`, or under by-path when by-id
// has none; empty when neither has one.
QString StableNameOf(const QString& device, const QString& devRoot = QStringLiteral("/dev"));

// The identity of `device` (a path under roots.Dev): its stable name, and for a USB device the
// maker, product, vendor and product numbers and serial number that sysfs holds for it; for a
// Bluetooth port its remote's address and channel, but not its name, which BlueZ holds.
TPortIdentity PortIdentityOf(const QString& device, const TSystemRoots& roots = {});

// The identities of `devices`, in the same order; the stable names' links are resolved once for
// them all, not once a device.
QList<TPortIdentity> PortIdentitiesOf(const QStringList& devices, const TSystemRoots& roots = {});

// The identity as lines for a person: the device path, then each of the stable name, the maker
// and product, the USB numbers and the Bluetooth remote that is known.
QStringList DescribeIdentity(const TPortIdentity& identity);
