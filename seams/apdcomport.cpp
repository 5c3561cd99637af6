#include "apdcomport.h"

#include <cstring>

#include "application.h"
#include "devicemap.h"
#include "portaccess.h"

TApdComPort::TApdComPort(TApplication& application, const TDeviceMap& registry, QObject* parent,
                         TPortHolderRoots roots, std::chrono::milliseconds tick)
    : QObject(parent),
      FApplication(application),
      FRegistry(registry),
      FRoots(std::move(roots)),
      FLinkTick(tick) {
    FLine.OnData = [this](QByteArrayView data) {
        FApplication.Dispatch([&] { emit DataReceived(data); });
    };
    FLine.OnFailure = [this](TSerialLine::TFailure failure) { LineFailed(failure); };
}

TApdComPort::~TApdComPort() {
    CloseDevice();
}

void TApdComPort::SetOpen(bool value) {
    if (value == FOpen) {
        if (!value) CloseDevice();  // a port whose open was begun and never completed
        return;
    }
    if (value) {
        BeginOpen();
        if (!FLinking) return;
        // Our claim's open started the link, and nothing is written before it is up: until then
        // the kernel keeps what is written, and the reply would come after the probe had given
        // up. A timer of its own for the wait alone: the ports a search holds open leave no
        // descriptor to spare for one a port.
        TTickWait ticks(FApplication, FLinkTick);
        ticks.DelayTicksUntil(kLinkTicks, [this] { return PollLink() != TLinkState::Connecting; });
        CompleteOpen();
    } else {
        emit Closing();
        ReportFailure();  // a failure of this connection is reported with it, never with the next
        CloseDevice();
        FOpen = false;
    }
}

void TApdComPort::BeginOpen() {
    // A program that is ending opens nothing more: an open alone toggles DTR and RTS, which
    // resets some boards.
    if (FOpen || FLinking || FApplication.Terminated()) return;
    const QString device = FRegistry.DeviceOf(FComNumber);
    if (device.isEmpty())
        throw EBadId(QStringLiteral("ie_BadId - COM%1 does not exist").arg(FComNumber));
    TClaimResult claim = ClaimPort(device, FRoots, FindHolder);
    if (claim.Held) RaiseAlreadyOpen(device, std::move(claim.Holder));
    if (!claim.Problem.isEmpty()) RaiseInOutError(device, claim.Problem);
    if (!claim.Claim.Taken()) RaiseOpenError(device, claim.Claim.Error());
    FClaim = std::move(claim.Claim);
    FDevice = device;
    if (!FRegistry.IsBluetooth(device)) return StartLine();
    FLinking = true;
    FLinkState = TLinkState::Connecting;
    emit Link(device, TLinkState::Connecting);
}

TLinkState TApdComPort::PollLink() {
    if (FLinking) FLinkState = FRegistry.LinkState(FDevice, FClaim.Fd());
    return FLinkState;
}

void TApdComPort::CompleteOpen() {
    if (!FLinking) return;
    TLinkState state = FLinkState;
    FLinking = false;
    if (FApplication.Terminated()) return CloseDevice();
    if (state == TLinkState::Connecting) state = TLinkState::Failed;
    emit Link(FDevice, state);
    if (state != TLinkState::Up) {
        // Open with nothing behind it, like a failed device; letting go takes the link down.
        FClaim.Release();
        FOpen = true;
        emit Opened();
        return;
    }
    // Root is let through our exclusive flag: whoever opened the port while its link came up
    // holds it now.
    if (auto holder = FindHolder ? FindHolder(FDevice) : OpenHolder(FDevice, FRoots.Proc)) {
        CloseDevice();
        RaiseAlreadyOpen(FDevice, std::move(holder));
    }
    StartLine();
}

// Asked again just before the line is set up and DTR and RTS raised: a signal that came while
// the claim looked for other holders, or while a link came up, stops this open as well.
void TApdComPort::StartLine() {
    if (FApplication.Terminated()) return CloseDevice();
    if (const int error = FLine.Start(FClaim.Fd(), FBaud); error != 0) {
        CloseDevice();
        RaiseInOutError(FDevice,
                        error == EINVAL
                            ? QStringLiteral("Cannot open %1: it does not take %2 baud")
                                  .arg(FDevice)
                                  .arg(FBaud)
                            : QStringLiteral("Cannot open %1: %2")
                                  .arg(FDevice, QString::fromLocal8Bit(std::strerror(error))));
    }
    FOpen = true;
    emit Opened();
}

void TApdComPort::PutString(const QByteArray& text) {
    if (!FOpen && AutoOpen) SetOpen(true);
    if (!FOpen) throw ECommNotOpen(QStringLiteral("ie_NotOpen - port not open"));
    // After a device failure, already reported, the port stays open but sends nothing; so does
    // a program that is ending, whose port is about to close.
    if (!FApplication.Terminated()) FLine.Write(text);
}

void TApdComPort::RaiseOpenError(const QString& device, int error) {
    if (error == ENOENT || error == ENODEV || error == ENXIO)
        throw EBadId(QStringLiteral("ie_BadId - %1 does not exist").arg(device));
    if (error == EACCES || error == EPERM)
        if (const QString problem = AccessProblem(device); !problem.isEmpty())
            RaiseInOutError(device, problem);
    RaiseInOutError(device, QStringLiteral("Cannot open %1: %2")
                                .arg(device, QString::fromLocal8Bit(std::strerror(error))));
}

void TApdComPort::RaiseAlreadyOpen(const QString& device, std::optional<TPortHolder> holder) {
    emit Refused(device, holder.value_or(TPortHolder{}));
    throw EAlreadyOpen(QStringLiteral("ie_Open - device already open"), std::move(holder));
}

void TApdComPort::RaiseInOutError(const QString& device, const QString& reason) {
    emit OpenFailed(device, reason);
    throw EInOutError(reason);
}

// Closes without a word on a port that is not open; the claim goes only once the line has been
// put back, so nobody can take the port between.
void TApdComPort::CloseDevice() {
    FLine.Stop();
    FClaim.Release();
    FLinking = false;
}

void TApdComPort::LineFailed(TSerialLine::TFailure failure) {
    if (FFailure) return;
    FFailure = failure;
    // Reported from the event loop, never from inside the read that found it, or at the close
    // if that is sooner.
    QMetaObject::invokeMethod(this, &TApdComPort::ReportFailure, Qt::QueuedConnection);
}

void TApdComPort::ReportFailure() {
    if (!FFailure) return;
    // Closed before the box is shown, so the failing device cannot raise another one meanwhile;
    // what closing it raises belongs to the same failure.
    CloseDevice();
    const TSerialLine::TFailure failure = *FFailure;
    FFailure.reset();
    FApplication.ShowError(QStringLiteral("Application Error"),
                           failure == TSerialLine::TFailure::Write
                               ? QStringLiteral("Device write error")
                               : QStringLiteral("Device read error"));
}
