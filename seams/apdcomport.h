#pragma once
// The serial port component: one serial port, opened by COM number through the device map.
// Line settings 8N1, no flow control, DTR and RTS raised while open. Received data is delivered
// on the GUI thread's event loop; writes return at once.

#include <QObject>
#include <chrono>
#include <optional>

#include "bluetooth.h"
#include "portclaim.h"
#include "portholder.h"
#include "serialline.h"
#include "sysutils.h"
#include "tickwait.h"

class TApplication;
class TDeviceMap;

class EBadId : public Exception {  // the port does not exist
    using Exception::Exception;
};
class EAlreadyOpen : public Exception {  // another program holds the port
public:
    explicit EAlreadyOpen(const QString& message, std::optional<TPortHolder> holder = {})
        : Exception(message), Holder(std::move(holder)) {}
    std::optional<TPortHolder> Holder;  // who, when known
};
class ECommNotOpen : public Exception {  // output to a port that is not open
    using Exception::Exception;
};
class EInOutError : public Exception {  // any other failure to open
    using Exception::Exception;
};

class TApdComPort : public QObject {
    Q_OBJECT
public:
    // The descriptors an open port holds: the device's alone; our lock files keep none.
    static constexpr int kDescriptorsOpen = 1;
    // A Bluetooth port's link gets this long to come up: a remote in range that is switched on
    // connects within a few seconds, and the kernel gives up paging one after about five.
    static constexpr int kLinkTicks = 91;  // 5 s

    // `roots` says where other programs' locks and processes are looked for; `tick` is the tick
    // of the wait for a Bluetooth link.
    TApdComPort(TApplication& application, const TDeviceMap& registry, QObject* parent = nullptr,
                TPortHolderRoots roots = {}, std::chrono::milliseconds tick = TTickWait::kTick);
    ~TApdComPort() override;

    // Recorded while closed, applied at the next open.
    quint16 ComNumber() const { return FComNumber; }
    void SetComNumber(quint16 value) { FComNumber = value; }
    qint32 Baud() const { return FBaud; }
    void SetBaud(qint32 value) { FBaud = value; }
    // Output to a closed port opens it first when set; otherwise it raises ECommNotOpen.
    bool AutoOpen = false;
    // Who holds the device, asked just before it is opened and, for a Bluetooth port, again once
    // its link is up; when empty, every process is looked through each time. A search opening
    // many ports at once looks once for all of them.
    THolderLookup FindHolder;

    bool Open() const { return FOpen; }
    // True opens the port, false closes it. Opening raises EBadId for a port that does not
    // exist, EAlreadyOpen for one held by another program, EInOutError for any other failure.
    // Once the application is ending, opening leaves the port closed.
    // Opening a Bluetooth port returns once its link is up, delivering events meanwhile; a link
    // that does not come up within kLinkTicks leaves the port open with nothing behind it, as a
    // failed device does, so that it sends nothing and receives nothing (see Link).
    // Closing discards unsent output and unread input, puts back the line settings found at the
    // open, and is silent on a port that is not open.
    void SetOpen(bool value);

    // Opening in two steps, for a search that brings many Bluetooth links up at once. BeginOpen
    // claims the port, raising as SetOpen(true) does; for a Bluetooth port that starts its link,
    // and PollLink() asks how far it has come. CompleteOpen, once the link has settled or its
    // wait is over, opens the port as SetOpen(true) would have, by what PollLink() last said.
    // Any other port is open at once.
    void BeginOpen();
    bool Linking() const { return FLinking; }
    TLinkState PollLink();
    void CompleteOpen();

    // Queues the bytes for sending and returns at once; once the application is ending, sends
    // nothing.
    void PutString(const QByteArray& text);

signals:
    // Another program holds the port that an open was refused for; Pid 0 when not known who.
    void Refused(const QString& device, const TPortHolder& holder);
    // A Bluetooth port's link: Connecting when the open starts waiting for it, then Up or Failed.
    void Link(const QString& device, TLinkState state);
    // An open failed for another reason than a missing device or another holder, such as no
    // access to it; `reason` is the failure's message.
    void OpenFailed(const QString& device, const QString& reason);
    void Opened();
    void DataReceived(QByteArrayView data);
    void Closing();

private:
    TApplication& FApplication;
    const TDeviceMap& FRegistry;
    const TPortHolderRoots FRoots;
    std::chrono::milliseconds FLinkTick;
    TPortClaim FClaim;  // the device's descriptor, and our locks, for as long as the port is ours
    TSerialLine FLine;  // on the claim's descriptor
    QString FDevice;
    quint16 FComNumber = 0;
    qint32 FBaud = 19200;
    bool FOpen = false;
    bool FLinking = false;
    TLinkState FLinkState = TLinkState::Connecting;  // as last asked
    // A read or write failure of the open device, not yet reported to the user.
    std::optional<TSerialLine::TFailure> FFailure;

    void StartLine();
    void CloseDevice();
    [[noreturn]] void RaiseOpenError(const QString& device, int error);
    [[noreturn]] void RaiseAlreadyOpen(const QString& device, std::optional<TPortHolder> holder);
    [[noreturn]] void RaiseInOutError(const QString& device, const QString& reason);
    void LineFailed(TSerialLine::TFailure failure);
    void ReportFailure();
};
