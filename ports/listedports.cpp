#include "listedports.h"

#include <QStringList>

#include "devicemap.h"
#include "quencomports.h"

QList<TListedPort> ListedPorts(const TDeviceMap& map) {
    QList<TListedPort> ports;
    for (const TRegistryValue& value : SortedPorts(map))
        ports.append({QStringLiteral("COM") + PortNumberText(value.Data), value.Name});
    return ports;
}

QString PortOnDevice(const QString& name, const QString& device) {
    return device.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, device);
}

QString AtBaud(const QList<int>& rates) {
    QStringList numbers;
    for (const int rate : rates) numbers.append(QString::number(rate));
    return QStringLiteral("at %1 baud").arg(numbers.join(QStringLiteral(" and ")));
}
