/*
 * Adapts a TDeviceMap to the toolkit's TSerialPortMap. Each query converts Qt types to the
 * toolkit's and delegates to the map. Devices made here share the map, the holder lookup and the
 * roots. The map is held by reference, so it must outlive this object and every device and watch
 * made from it.
 */
#include "portmap.h"

#include "comportdevice.h"
#include "devicemap.h"
#include "paths.h"
#include "portwatch.h"

TLinuxPortMap::TLinuxPortMap(const TDeviceMap& map, THolderLookup findHolder,
                             std::optional<TPortHolderRoots> roots)
    : FMap(map), FFindHolder(std::move(findHolder)), FRoots(std::move(roots)) {}

std::vector<TRegistryValue> TLinuxPortMap::Values() const {
    std::vector<TRegistryValue> values;
    for (const TDeviceValue& value : FMap.Values())
        values.push_back({StdString(value.Name), StdString(value.Data)});
    return values;
}

// The map's own: a machine's map answers from its last listing, without looking again.
String TLinuxPortMap::DeviceOf(int comNumber) const {
    return StdString(FMap.DeviceOf(comNumber));
}

TPortIdentity TLinuxPortMap::IdentityOf(const String& device) const {
    return FMap.IdentityOf(QtString(device));
}

std::vector<TNotProbed> TLinuxPortMap::NotProbed() const {
    const QList<TNotProbed> ports = FMap.NotProbed();
    // Copies the Qt list into a std::vector, in the same order.
    return {ports.begin(), ports.end()};
}

std::unique_ptr<TComPortDevice> TLinuxPortMap::NewDevice(TApplication& /*application*/) const {
    // Passes the lookup and roots on unchanged, even when empty.
    return std::make_unique<TLinuxComPortDevice>(FMap, FFindHolder, FRoots);
}

std::unique_ptr<TPortWatch> TLinuxPortMap::WatchPorts(TPortsAppeared onAppeared,
                                                      TPortsRefused onRefused) const {
    // Shares one code path with the Linux-only watch, so both behave alike.
    return WatchLinuxPorts(std::move(onAppeared), std::move(onRefused));
}

std::unique_ptr<TLinuxPortWatch> TLinuxPortMap::WatchLinuxPorts(TPortsAppeared onAppeared,
                                                                TPortsRefused onRefused) const {
    // A map with no changing folders has nothing to watch, so no watch is made.
    if (FMap.ChangingDirs().isEmpty()) return nullptr;
    return std::make_unique<TLinuxPortWatch>(FMap, std::move(onAppeared), std::move(onRefused));
}
