#include "comportdevice.h"

#include <cerrno>
#include <cstring>

#include "devicemap.h"
#include "paths.h"
#include "portaccess.h"
#include "portwords.h"
#include "serialmap.h"

TLinuxComPortDevice::TLinuxComPortDevice(const TDeviceMap& map, THolderLookup findHolder,
                                         std::optional<TPortHolderRoots> roots)
    : FMap(map), FFindHolder(std::move(findHolder)), FRoots(std::move(roots)) {
    FLine.OnData = [this](QByteArrayView data) {
        if (Events.Received) Events.Received(std::string_view(data.data(), size_t(data.size())));
    };
    FLine.OnFailure = [this](TSerialLine::TFailure failure) {
        if (Events.Failed)
            Events.Failed(failure == TSerialLine::TFailure::Write ? TDeviceFailure::Write
                                                                   : TDeviceFailure::Read);
    };
}

TLinuxComPortDevice::~TLinuxComPortDevice() {
    Close();
}

bool TLinuxComPortDevice::Open(std::uint16_t comNumber, std::int32_t baud) {
    FDevice = FMap.DeviceOf(comNumber);
    FBaud = baud;
    if (FDevice.isEmpty()) throw EBadId("ie_BadId - " + ComName(comNumber) + " does not exist");
    TClaimResult claim = ClaimPort(FDevice, HolderRoots(), FFindHolder);
    if (claim.Refusal) Refuse(std::move(*claim.Refusal));
    if (!claim.Claim.Taken()) RaiseOpenError(claim.Claim.Error());
    FClaim = std::move(claim.Claim);
    if (!FMap.IsBluetooth(FDevice)) return StartLine();
    FLinking = true;
    FLinkState = TLinkState::Connecting;
    return false;
}

TLinkState TLinuxComPortDevice::PollLink() {
    if (FLinking) FLinkState = FMap.LinkState(FDevice, FClaim.Fd());
    return FLinkState;
}

bool TLinuxComPortDevice::CompleteOpen() {
    if (!FLinking) return false;
    FLinking = false;
    // Open with nothing behind it, like a failed device; letting go takes the link down.
    if (FLinkState != TLinkState::Up) {
        FClaim.Release();
        return true;
    }
    // Root is let through our exclusive flag: whoever opened the port while its link came up
    // holds it now.
    if (auto holder =
            FFindHolder ? FFindHolder(FDevice) : OpenHolder(FDevice, HolderRoots().Proc)) {
        Close();
        Refuse(THeld{*holder});
    }
    return StartLine();
}

// Asked again just before the line is set up: a request to end that came while the claim
// looked for other holders, or while a link came up, stops this open as well.
bool TLinuxComPortDevice::StartLine() {
    if (Events.Ending && Events.Ending()) {
        Close();
        return false;
    }
    if (const int error = FLine.Start(FClaim.Fd(), FBaud); error != 0) {
        Close();
        Refuse(TOpenFailure{error == EINVAL ? "it does not take " + IntToStr(FBaud) + " baud"
                                            : String(std::strerror(error))});
    }
    return true;
}

TPortHolderRoots TLinuxComPortDevice::HolderRoots() const {
    return FRoots ? *FRoots : FMap.HolderRoots();
}

void TLinuxComPortDevice::Write(std::string_view bytes) {
    FLine.Write(QByteArray(bytes.data(), qsizetype(bytes.size())));
}

// The claim goes only once the line has been put back, so nobody can take the port between.
void TLinuxComPortDevice::Close() {
    FLine.Stop();
    FClaim.Release();
    FLinking = false;
}

String TLinuxComPortDevice::Device() const {
    return StdString(FDevice);
}

void TLinuxComPortDevice::Refuse(TRefusalReason reason) {
    if (const auto* held = std::get_if<THeld>(&reason)) {
        const TPortHolder& holder = held->Holder;
        const bool known = holder.Pid > 0 || !holder.Lock.empty();
        throw EAlreadyOpen("ie_Open - device already open",
                           known ? std::optional(holder) : std::nullopt);
    }
    const TPortRefusal refusal{Device(), reason};
    throw EInOutError(RefusalText(refusal), std::move(reason));
}

void TLinuxComPortDevice::RaiseOpenError(int error) {
    if (error == ENOENT || error == ENODEV || error == ENXIO)
        throw EBadId("ie_BadId - " + Device() + " does not exist");
    if (error == EACCES || error == EPERM)
        if (auto problem = AccessProblem(FDevice)) Refuse(std::move(*problem));
    Refuse(TOpenFailure{std::strerror(error)});
}
