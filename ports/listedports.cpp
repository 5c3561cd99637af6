#include "listedports.h"

#include "quencomports.h"

std::vector<TListedPort> ListedPorts(const TSerialPortMap& map) {
    std::vector<TListedPort> ports;
    for (const TRegistryValue& value : SortedPorts(map))
        ports.push_back({"COM" + PortNumberText(value.Data), value.Name});  // as the log names it
    return ports;
}

String PortOnDevice(const String& name, const String& device) {
    return device.empty() || device == name ? name : name + " (" + device + ")";
}

String AtBaud(const std::vector<int>& rates) {
    String numbers;
    for (const int rate : rates) numbers += (numbers.empty() ? "" : " and ") + IntToStr(rate);
    return "at " + numbers + " baud";
}
