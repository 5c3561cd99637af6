#pragma once
// What a user recognises a serial port by, found without opening it: the USB description the
// serial port library reads from sysfs, and the udev link that names the port stably.

#include <QStringList>

#include "devicemap.h"

class QSerialPortInfo;

// The link under devRoot/serial/by-id that resolves to `device`, or under by-path when by-id
// has none; empty when neither has one.
QString StableNameOf(const QString& device, const QString& devRoot = QStringLiteral("/dev"));

// The identity of the port `info` describes, its stable name looked up under devRoot.
TPortIdentity PortIdentityFrom(const QSerialPortInfo& info,
                               const QString& devRoot = QStringLiteral("/dev"));

// The identity as lines for a person: the device path, then each of the stable name, the maker
// and product, and the USB numbers that is known.
QStringList DescribeIdentity(const TPortIdentity& identity);
