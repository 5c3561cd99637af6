#pragma once
// The machine's serial ports for the toolkit on Linux: the ports of a device map, opened by the
// claim and the serial line, with what is known of each.

#include <memory>
#include <optional>

#include "portholder.h"
#include "serialmap.h"

class TDeviceMap;
class TLinuxPortWatch;

class TLinuxPortMap : public TSerialPortMap {
public:
    // The ports of `map`, whose other holders are looked for where the map says, or where
    // `roots` says when given; `findHolder` answers who has a device open, asked before each
    // open (a look through /proc when empty).
    explicit TLinuxPortMap(const TDeviceMap& map, THolderLookup findHolder = {},
                           std::optional<TPortHolderRoots> roots = {});

    std::vector<TRegistryValue> Values() const override;
    String DeviceOf(int comNumber) const override;
    TPortIdentity IdentityOf(const String& device) const override;
    std::vector<TNotProbed> NotProbed() const override;
    std::unique_ptr<TComPortDevice> NewDevice(TApplication& application) const override;
    TMachine Machine() const override { return TMachine::Linux; }
    // Null for a map whose ports never change.
    std::unique_ptr<TPortWatch> WatchPorts(TPortsAppeared onAppeared,
                                           TPortsRefused onRefused) const override;
    // The same watch, for a caller on Linux that hands back the ports it could not use after all.
    std::unique_ptr<TLinuxPortWatch> WatchLinuxPorts(TPortsAppeared onAppeared,
                                                     TPortsRefused onRefused) const;

    const TDeviceMap& Map() const { return FMap; }

private:
    const TDeviceMap& FMap;
    THolderLookup FFindHolder;
    std::optional<TPortHolderRoots> FRoots;
};
