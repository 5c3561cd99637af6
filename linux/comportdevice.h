#pragma once
// The serial port component's side on Linux: a port of the device map made ours by the claim
// (nobody else holds it: lock files, descriptors, flock, the exclusive flag), then set up on the
// claim's own descriptor with termios. A Bluetooth port is claimed first, which starts its link,
// and set up once the link has come up.

#include <QString>
#include <optional>

#include "apdcomport.h"
#include "portclaim.h"
#include "serialline.h"

class TDeviceMap;

class TLinuxComPortDevice : public TComPortDevice {
public:
    // The descriptors an open port holds: the device's alone; our lock files keep none.
    static constexpr int kDescriptorsOpen = 1;

    // Opens the ports of `map`, looking for other programs' locks and processes where the map
    // says, or where `roots` says when given; `findHolder` answers who has a device open, before
    // each open (a look through /proc when empty).
    TLinuxComPortDevice(const TDeviceMap& map, THolderLookup findHolder,
                        std::optional<TPortHolderRoots> roots = {});
    ~TLinuxComPortDevice() override;

    bool Open(std::uint16_t comNumber, std::int32_t baud) override;
    bool Linking() const override { return FLinking; }
    TLinkState PollLink() override;
    bool CompleteOpen() override;
    void Write(std::string_view bytes) override;
    void Close() override;
    String Device() const override;

private:
    const TDeviceMap& FMap;
    THolderLookup FFindHolder;
    std::optional<TPortHolderRoots> FRoots;
    TPortClaim FClaim;  // the device's descriptor, and our locks, for as long as the port is ours
    TSerialLine FLine;  // on the claim's descriptor
    QString FDevice;
    std::int32_t FBaud = 0;
    bool FLinking = false;
    TLinkState FLinkState = TLinkState::Connecting;  // as last asked

    bool StartLine();
    TPortHolderRoots HolderRoots() const;
    [[noreturn]] void Refuse(TRefusalReason reason);
    [[noreturn]] void RaiseOpenError(int error);
};
