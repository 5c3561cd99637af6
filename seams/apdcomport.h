#pragma once
// The serial port component: one serial port, opened by its COM number through the port map,
// with eight data bits, no parity, one stop bit, no flow control, DTR and RTS raised while open.
// Received data is delivered on the GUI thread's event loop; output returns at once.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "application.h"
#include "classes.h"
#include "portfacts.h"
#include "sysutils.h"
#include "tickwait.h"

class TSerialPortMap;

class EBadId : public Exception {  // the port does not exist
public:
    using Exception::Exception;
};
class EAlreadyOpen : public Exception {  // another program holds the port
public:
    explicit EAlreadyOpen(const String& message, std::optional<TPortHolder> holder = {})
        : Exception(message), Holder(std::move(holder)) {}
    std::optional<TPortHolder> Holder;  // who, when known
};
class ECommNotOpen : public Exception {  // output to a port that is not open
public:
    using Exception::Exception;
};
class EInOutError : public Exception {  // any other failure to open
public:
    explicit EInOutError(const String& message, std::optional<TRefusalReason> reason = {})
        : Exception(message), Reason(std::move(reason)) {}
    std::optional<TRefusalReason> Reason;  // the fact behind the message, when the platform has one
};

// A device failure while the port is open, reported by the component itself.
enum class TDeviceFailure { Read, Write };

// The platform's side of the component: how this machine makes a port its own, sets it up and
// talks to it. Calls come from the component alone, on the GUI thread.
class TComPortDevice {
public:
    struct TEvents {
        std::function<void(std::string_view data)> Received;
        std::function<void(TDeviceFailure failure)> Failed;  // once a connection, then silent
        // Asked just before the line is set up and DTR and RTS raised, which resets some
        // boards: true when the program has begun ending meanwhile, and nothing is set up.
        std::function<bool()> Ending;
    };

    virtual ~TComPortDevice() = default;
    // Makes COM<comNumber> ours and opens it at `baud`. Raises EBadId when it does not exist,
    // EAlreadyOpen when another program holds it, EInOutError for any other failure, with the
    // fact behind it. A port whose link comes up only once it is open (Bluetooth) is left
    // Linking; any other is open on return, unless Ending said so: then false, and nothing is.
    virtual bool Open(std::uint16_t comNumber, std::int32_t baud) = 0;
    virtual bool Linking() const = 0;
    // How far the link has come since Open.
    virtual TLinkState PollLink() = 0;
    // Finishes a Linking open by what PollLink last said: the port open when the link came up
    // (raising as Open does, should another program have taken it meanwhile), or open with
    // nothing behind it when it did not. False, as Open, when nothing is open.
    virtual bool CompleteOpen() = 0;
    // Queues the bytes and returns at once.
    virtual void Write(std::string_view bytes) = 0;
    // Discards unsent output and unread input, puts the line settings back and lets the port go;
    // silent on a port that is not open.
    virtual void Close() = 0;
    // The device the last open was for.
    virtual String Device() const = 0;

    TEvents Events;
};

class TApdComPort : public TComponent {
public:
    // A Bluetooth port's link gets this long to come up: a remote in range that is switched on
    // connects within a few seconds, and Linux gives up paging one after about five.
    static constexpr int kLinkTicks = 91;  // 5 s

    // Opens the ports of `registry`; `tick` is the tick of the wait for a Bluetooth link.
    TApdComPort(TComponent* AOwner, TApplication& application, const TSerialPortMap& registry,
                std::chrono::milliseconds tick = TTickWait::kTick);
    ~TApdComPort() override;

    // Recorded while closed, applied at the next open.
    std::uint16_t ComNumber() const { return FComNumber; }
    void SetComNumber(std::uint16_t value) { FComNumber = value; }
    std::int32_t Baud() const { return FBaud; }
    void SetBaud(std::int32_t value) { FBaud = value; }
    // Output to a closed port opens it first when set; otherwise it raises ECommNotOpen.
    bool AutoOpen = false;

    bool Open() const { return FOpen; }
    // True opens the port, false closes it. Opening raises EBadId for a port that does not
    // exist, EAlreadyOpen for one held by another program, EInOutError for any other failure.
    // Once the application is ending, opening leaves the port closed.
    // Opening a Bluetooth port returns once its link is up, delivering events meanwhile; a link
    // that does not come up within kLinkTicks leaves the port open with nothing behind it, as a
    // failed device does, so that it sends and receives nothing (see OnLink).
    // Closing discards unsent output and unread input, puts back the line settings found at the
    // open, and is silent on a port that is not open.
    void SetOpen(bool value);

    // Opening in two steps, for a search that brings many Bluetooth links up at once. BeginOpen
    // claims the port, raising as SetOpen(true) does; a Bluetooth port's link then starts coming
    // up, and PollLink asks how far it has come. CompleteOpen, once the link has settled or its
    // wait is over, opens the port as SetOpen(true) would have. Any other port is open at once.
    void BeginOpen();
    bool Linking() const;
    TLinkState PollLink();
    void CompleteOpen();

    // Queues the bytes for sending and returns at once; once the application is ending, sends
    // nothing.
    void PutString(std::string_view text);

    // Beyond the original component, for whoever tells the user what an open met: an open
    // refused, for a fact; a Bluetooth link, Connecting when an open starts waiting for it, then
    // Up or Failed.
    TEvent<const TPortRefusal&> OnRefused;
    TEvent<const String& /*device*/, TLinkState> OnLink;
    // The reply detector's hooks: a connection opened, bytes received on it, closing it.
    TEvent<> OnOpened;
    TEvent<std::string_view> OnReceived;
    TEvent<> OnClosing;

private:
    TApplication& FApplication;
    std::chrono::milliseconds FLinkTick;
    std::unique_ptr<TComPortDevice> FDevice;
    std::uint16_t FComNumber = 0;
    std::int32_t FBaud = 19200;
    bool FOpen = false;
    TLinkState FLinkState = TLinkState::Connecting;  // as last asked
    // A read or write failure of the open device, not yet reported to the user.
    std::optional<TDeviceFailure> FFailure;
    // Whether this component is still there when a call it posted to the loop comes.
    std::shared_ptr<int> FAlive = std::make_shared<int>();

    void Opened();
    void Refused(const String& device, TRefusalReason reason);
    void Failed(TDeviceFailure failure);
    void ReportFailure();
};
