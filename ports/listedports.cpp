/*
 * Builds the port list, in probing order, from the port map, and the phrases that name a port
 * together with its device, its baud rates, or a list of items.
 */
#include "listedports.h"

#include "quencomports.h"

std::vector<TListedPort> ListedPorts(const TSerialPortMap& map) {
    std::vector<TListedPort> ports;
    for (const TRegistryValue& value : SortedPorts(map))
        ports.push_back({"COM" + PortNumberText(value.Data), value.Name});  // as the log names it
    return ports;
}

String PortOnDevice(const String& name, const String& device, const String& stableName) {
    // The device is shown only when it is known and differs from the name. The stable name is
    // added only when it differs from the device.
    String known = device.empty() || device == name ? String() : device;
    if (!stableName.empty() && stableName != device)
        known += (known.empty() ? "" : ", ") + stableName;
    return known.empty() ? name : name + " (" + known + ")";
}

String AtBaud(const std::vector<int>& rates) {
    std::vector<String> numbers;
    for (const int rate : rates) numbers.push_back(IntToStr(rate));
    return "at " + Enumeration(numbers) + " baud";
}

String Enumeration(const std::vector<String>& items) {
    String text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += String(i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}
