/*
 * Wraps a serial port component with the registry's port list and with message boxes for errors.
 * SortedPorts orders the registry's values by the number after each name's first three characters,
 * and GetPortList reduces those values to the numbers alone. The setters pass each value to the
 * component and then raise the matching change event. OpenPort, ClosePort and SendText catch the
 * component's bad-id or not-open exceptions and show a message instead of letting them propagate.
 */
#include "quencomports.h"

#include <algorithm>

#include "apdcomport.h"
#include "application.h"

int ComparePortNumbers(const String& first, const String& second) {
    const int a = StrToInt(first);
    const int b = StrToInt(second);
    // Two comparisons give the three-way result: "9" against "12" gives -1, where comparing the
    // texts would put "12" first.
    return a < b ? -1 : a > b ? 1 : 0;
}

String PortNumberText(const String& portName) {
    // A name of three characters or fewer, such as "COM", gives an empty text.
    return portName.size() > 3 ? portName.substr(3) : String();
}

std::vector<TRegistryValue> SortedPorts(const TSerialPortMap& registry) {
    std::vector<TRegistryValue> ports = registry.Values();
    // stable_sort keeps the registry's own order among ports whose numbers are equal.
    std::stable_sort(
        ports.begin(), ports.end(), [](const TRegistryValue& a, const TRegistryValue& b) {
            return ComparePortNumbers(PortNumberText(a.Data), PortNumberText(b.Data)) < 0;
        });
    return ports;
}

TQuenComPort::TQuenComPort(TApdComPort& port, const TSerialPortMap& registry,
                           TApplication& application)
    : Port(port), FRegistry(registry), FApplication(application) {}

void TQuenComPort::BaudChanged() {
    if (OnBaudChanged) OnBaudChanged(this);
}

void TQuenComPort::PortNumberChanged() {
    if (OnPortNumberChanged) OnPortNumberChanged(this);
}

std::vector<String> TQuenComPort::GetPortList() const {
    std::vector<String> result;
    for (const TRegistryValue& value : SortedPorts(FRegistry))
        result.push_back(PortNumberText(value.Data));
    return result;
}

void TQuenComPort::SetBaud(std::int32_t value) {
    Port.SetBaud(value);
    BaudChanged();
}

void TQuenComPort::SetPortNumber(std::int32_t value) {
    Port.SetComNumber(static_cast<std::uint16_t>(value));
    PortNumberChanged();
}

bool TQuenComPort::OpenPort() {
    // The check comes first, so an unselected port gets its own message and no open is attempted.
    if (Port.ComNumber() == 0) {
        FApplication.ShowMessage("COM port is not selected.");
        return false;
    }
    try {
        Port.SetOpen(true);
    } catch (const EBadId&) {
        FApplication.ShowMessage("Unable to open. Specified COM port does not exist");
        return false;
    }
    return true;
}

void TQuenComPort::ClosePort() {
    try {
        Port.SetOpen(false);
    } catch (const EBadId&) {
        FApplication.ShowMessage("Unable to close. Specified COM port does not exist");
    }
}

void TQuenComPort::SendText(const String& text) {
    try {
        Port.PutString(text);
    } catch (const ECommNotOpen&) {
        FApplication.ShowMessage("COM Port Closed");
    }
}
