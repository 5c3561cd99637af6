#include "apdcomport.h"

#include "serialmap.h"

TApdComPort::TApdComPort(TComponent* AOwner, TApplication& application,
                         const TSerialPortMap& registry, std::chrono::milliseconds tick)
    : TComponent(AOwner),
      FApplication(application),
      FLinkTick(tick),
      FDevice(registry.NewDevice(application)) {
    FDevice->Events.Received = [this](std::string_view data) {
        FApplication.Dispatch([&] { OnReceived(data); });
    };
    FDevice->Events.Failed = [this](TDeviceFailure failure) { Failed(failure); };
    FDevice->Events.Ending = [this] { return FApplication.Terminated(); };
}

// Closed without a word: whoever listened may be gone by now.
TApdComPort::~TApdComPort() {
    FDevice->Close();
}

void TApdComPort::SetOpen(bool value) {
    if (value == FOpen) {
        if (!value) FDevice->Close();  // a port whose open was begun and never completed
        return;
    }
    if (value) {
        BeginOpen();
        if (!Linking()) return;
        // The open started the link, and nothing is written before it is up: until then the
        // system keeps what is written, and the reply would come after the probe had given up.
        TTickWait ticks(FApplication, FLinkTick);
        ticks.DelayTicksUntil(kLinkTicks, [this] { return PollLink() != TLinkState::Connecting; });
        CompleteOpen();
    } else {
        OnClosing();
        ReportFailure();  // a failure of this connection is reported with it, never with the next
        FDevice->Close();
        FOpen = false;
    }
}

void TApdComPort::BeginOpen() {
    // A program that is ending opens nothing more: an open alone toggles DTR and RTS, which
    // resets some boards.
    if (FOpen || Linking() || FApplication.Terminated()) return;
    bool open = false;
    try {
        open = FDevice->Open(FComNumber, FBaud);
    } catch (const EAlreadyOpen& e) {
        Refused(FDevice->Device(), THeld{e.Holder.value_or(TPortHolder{})});
        throw;
    } catch (const EInOutError& e) {
        Refused(FDevice->Device(), e.Reason.value_or(TOpenFailure{e.Message()}));
        throw;
    } catch (const EBadId&) {
        Refused(FDevice->Device(), TMissingDevice{});
        throw;
    }
    FLinkState = TLinkState::Connecting;
    if (Linking())
        OnLink(FDevice->Device(), TLinkState::Connecting);
    else if (open)
        Opened();
}

bool TApdComPort::Linking() const {
    return FDevice->Linking();
}

TLinkState TApdComPort::PollLink() {
    if (Linking()) FLinkState = FDevice->PollLink();
    return FLinkState;
}

void TApdComPort::CompleteOpen() {
    if (!Linking()) return;
    // Asked again before the line is set up: a request to end that came while the link came up
    // stops this open as well.
    if (FApplication.Terminated()) return FDevice->Close();
    OnLink(FDevice->Device(), FLinkState == TLinkState::Up ? TLinkState::Up : TLinkState::Failed);
    bool open = false;
    try {
        open = FDevice->CompleteOpen();
    } catch (const EAlreadyOpen& e) {
        Refused(FDevice->Device(), THeld{e.Holder.value_or(TPortHolder{})});
        throw;
    } catch (const EInOutError& e) {
        Refused(FDevice->Device(), e.Reason.value_or(TOpenFailure{e.Message()}));
        throw;
    } catch (const EBadId&) {
        Refused(FDevice->Device(), TMissingDevice{});
        throw;
    }
    if (open) Opened();
}

void TApdComPort::PutString(std::string_view text) {
    if (!FOpen && AutoOpen) SetOpen(true);
    if (!FOpen) throw ECommNotOpen("ie_NotOpen - port not open");
    // After a device failure, already reported, the port stays open but sends nothing; so does
    // a program that is ending, whose port is about to close.
    if (!FApplication.Terminated()) FDevice->Write(text);
}

void TApdComPort::Opened() {
    FOpen = true;
    OnOpened();
}

void TApdComPort::Refused(const String& device, TRefusalReason reason) {
    OnRefused(TPortRefusal{device, std::move(reason)});
}

void TApdComPort::Failed(TDeviceFailure failure) {
    if (FFailure) return;
    FFailure = failure;
    // Reported from the message loop, never from inside the read that found it, or at the close
    // if that is sooner.
    FApplication.Loop().Post([this, alive = std::weak_ptr(FAlive)] {
        if (alive.lock()) ReportFailure();
    });
}

void TApdComPort::ReportFailure() {
    if (!FFailure) return;
    // Closed before the box is shown, so the failing device cannot raise another one meanwhile;
    // what closing it raises belongs to the same failure.
    FDevice->Close();
    const TDeviceFailure failure = *FFailure;
    FFailure.reset();
    FApplication.ShowError("Application Error", failure == TDeviceFailure::Write
                                                    ? "Device write error"
                                                    : "Device read error");
}
