/*
 * Finds a COM port's device among the map's values, comparing names without regard to ASCII letter
 * case. Gives TSerialPortMap its defaults: DeviceOf searches Values(), IdentityOf knows only the
 * device, and WatchPorts watches nothing.
 */
#include "serialmap.h"

#include <algorithm>

namespace {

// Only a–z are folded, and every other byte must match exactly. Giving std::equal both ends makes
// texts of different lengths unequal.
bool SameName(const String& a, const String& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
        return fold(x) == fold(y);
    });
}

}  // namespace

String ComName(int comNumber) {
    return "COM" + IntToStr(comNumber);
}

String DeviceIn(const std::vector<TRegistryValue>& values, int comNumber) {
    const String port = ComName(comNumber);
    for (const TRegistryValue& value : values)
        if (SameName(value.Data, port)) return value.Name;
    return {};
}

String TSerialPortMap::DeviceOf(int comNumber) const {
    return DeviceIn(Values(), comNumber);
}

TPortIdentity TSerialPortMap::IdentityOf(const String& device) const {
    TPortIdentity identity;
    identity.Device = device;
    return identity;
}

std::unique_ptr<TPortWatch> TSerialPortMap::WatchPorts(TPortsAppeared /*onAppeared*/,
                                                       TPortsRefused /*onRefused*/) const {
    return nullptr;
}
