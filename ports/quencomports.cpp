#include "quencomports.h"

#include <algorithm>

#include "apdcomport.h"
#include "application.h"
#include "devicemap.h"

int ComparePortNumbers(const QString& first, const QString& second) {
    const int a = StrToInt(first);
    const int b = StrToInt(second);
    return a < b ? -1 : a > b ? 1 : 0;
}

QString PortNumberText(const QString& portName) {
    return portName.mid(3);
}

QList<TRegistryValue> SortedPorts(const TDeviceMap& registry) {
    QList<TRegistryValue> ports = registry.Values();
    std::stable_sort(
        ports.begin(), ports.end(), [](const TRegistryValue& a, const TRegistryValue& b) {
            return ComparePortNumbers(PortNumberText(a.Data), PortNumberText(b.Data)) < 0;
        });
    return ports;
}

TQuenComPort::TQuenComPort(TApdComPort& port, const TDeviceMap& registry, TApplication& application)
    : Port(port), FRegistry(registry), FApplication(application) {}

void TQuenComPort::BaudChanged() {
    if (OnBaudChanged) OnBaudChanged(this);
}

void TQuenComPort::PortNumberChanged() {
    if (OnPortNumberChanged) OnPortNumberChanged(this);
}

QStringList TQuenComPort::GetPortList() const {
    QStringList result;
    for (const TRegistryValue& value : SortedPorts(FRegistry))
        result.append(PortNumberText(value.Data));
    return result;
}

void TQuenComPort::SetBaud(qint32 value) {
    Port.SetBaud(value);
    BaudChanged();
}

void TQuenComPort::SetPortNumber(qint32 value) {
    Port.SetComNumber(quint16(value));
    PortNumberChanged();
}

bool TQuenComPort::OpenPort() {
    if (Port.ComNumber() == 0) {
        FApplication.ShowMessage(QStringLiteral("COM port is not selected."));
        return false;
    }
    try {
        Port.SetOpen(true);
    } catch (const EBadId&) {
        FApplication.ShowMessage(
            QStringLiteral("Unable to open. Specified COM port does not exist"));
        return false;
    }
    return true;
}

void TQuenComPort::ClosePort() {
    try {
        Port.SetOpen(false);
    } catch (const EBadId&) {
        FApplication.ShowMessage(
            QStringLiteral("Unable to close. Specified COM port does not exist"));
    }
}

void TQuenComPort::SendText(const QString& text) {
    try {
        Port.PutString(text.toLatin1());
    } catch (const ECommNotOpen&) {
        FApplication.ShowMessage(QStringLiteral("COM Port Closed"));
    }
}
