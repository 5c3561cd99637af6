#include "apdcomport.h"

#include <cstring>

#include "application.h"
#include "devicemap.h"
#include "portaccess.h"
#include "portlocks.h"

namespace {
// Reads are taken in chunks of at most 4096 bytes, so a flooding device cannot make memory grow.
constexpr qint64 kInSize = 4096;
}  // namespace

TApdComPort::TApdComPort(TApplication& application, const TDeviceMap& registry, QObject* parent,
                         TPortHolderRoots roots, std::chrono::milliseconds tick)
    : QObject(parent),
      FApplication(application),
      FRegistry(registry),
      FRoots(std::move(roots)),
      FLinkTick(tick) {
    FSerial.setReadBufferSize(kInSize);
    connect(&FSerial, &QSerialPort::readyRead, this, [this] {
        FApplication.Dispatch([this] {
            const QByteArray data = FSerial.readAll();
            if (!data.isEmpty()) emit DataReceived(data);
        });
    });
    connect(&FSerial, &QSerialPort::errorOccurred, this, &TApdComPort::SerialError);
}

TApdComPort::~TApdComPort() {
    CloseDevice();
}

void TApdComPort::SetOpen(bool value) {
    if (value == FOpen) return;
    if (value) {
        // A program that is ending opens nothing more: an open alone toggles DTR and RTS, which
        // resets some boards.
        if (FApplication.Terminated() || !OpenDevice()) return;
        FOpen = true;
        emit Opened();
    } else {
        emit Closing();
        ReportFailure();  // a failure of this connection is reported with it, never with the next
        CloseDevice();
        FOpen = false;
    }
}

void TApdComPort::PutString(const QByteArray& text) {
    if (!FOpen && AutoOpen) SetOpen(true);
    if (!FOpen) throw ECommNotOpen(QStringLiteral("ie_NotOpen - port not open"));
    // After a device failure, already reported, the port stays open but sends nothing; so does
    // a program that is ending, whose port is about to close.
    if (FSerial.isOpen() && !FApplication.Terminated()) FSerial.write(text);
}

bool TApdComPort::OpenDevice() {
    const QString device = FRegistry.DeviceOf(FComNumber);
    if (device.isEmpty())
        throw EBadId(QStringLiteral("ie_BadId - COM%1 does not exist").arg(FComNumber));
    TClaimResult claim = ClaimPort(device, FRoots, FindHolder);
    if (claim.Held) RaiseAlreadyOpen(device, std::move(claim.Holder));
    if (!claim.Problem.isEmpty()) RaiseInOutError(device, claim.Problem);
    FClaim = std::move(claim.Claim);
    // Asked again before the serial library opens the device and sets up its lines: a signal
    // that came while the claim looked for other holders, or while a link came up, stops this
    // open as well.
    const bool linkUp = !FClaim.Taken() || !FRegistry.IsBluetooth(device) || AwaitLink(device);
    if (FApplication.Terminated()) {
        ReleaseDevice();
        return false;
    }
    if (!linkUp) {
        FClaim.Release();  // which takes the link down
        return true;
    }

    FSerial.setPortName(device);
    FSerial.setBaudRate(FBaud);
    FSerial.setDataBits(QSerialPort::Data8);
    FSerial.setParity(QSerialPort::NoParity);
    FSerial.setStopBits(QSerialPort::OneStop);
    FSerial.setFlowControl(QSerialPort::NoFlowControl);
    FClaim.MakeWayForLibrary();
    if (!FSerial.open(QIODevice::ReadWrite)) RaiseOpenError(device);
    if (!FClaim.Taken()) {
        // Our own open failed a moment ago: the device changed under us, so it is not ours.
        const int error = FClaim.Error();
        ReleaseDevice();
        RaiseInOutError(device, QStringLiteral("Cannot open %1: %2")
                                    .arg(device, QString::fromLocal8Bit(strerror(error))));
    }

    // Devices without modem lines, such as pseudo-terminals, cannot raise DTR and RTS.
    FSerial.setDataTerminalReady(true);
    FSerial.setRequestToSend(true);
    FSerial.clearError();
    // What arrived before the open belongs to nobody: the driver may have kept it.
    FSerial.clear(QSerialPort::Input);
    return true;
}

// Our claim's open started the link, and nothing is written before it is up: until then the
// kernel keeps what is written, and the reply would come after the probe had given up.
bool TApdComPort::AwaitLink(const QString& device) {
    emit Link(device, TLinkState::Connecting);
    TLinkState state = TLinkState::Connecting;
    // A timer of its own for the wait alone: the ports a search holds open leave no descriptor
    // to spare for one a port.
    TTickWait ticks(FApplication, FLinkTick);
    ticks.DelayTicksUntil(kLinkTicks, [&] {
        state = FRegistry.LinkState(device, FClaim.Fd());
        return state != TLinkState::Connecting;
    });
    if (FApplication.Terminated()) return false;
    if (state == TLinkState::Connecting) state = TLinkState::Failed;
    emit Link(device, state);
    return state == TLinkState::Up;
}

void TApdComPort::RaiseOpenError(const QString& device) {
    const QSerialPort::SerialPortError error = FSerial.error();
    const QString cause = FSerial.errorString();
    ReleaseDevice();
    if (error == QSerialPort::DeviceNotFoundError)
        throw EBadId(QStringLiteral("ie_BadId - %1 does not exist").arg(device));
    if (error == QSerialPort::PermissionError) {
        // A device we may not use, a lock held by another program and a lock that cannot be
        // written look the same to QSerialPort; the device's permissions and the locks tell
        // them apart.
        if (const QString problem = AccessProblem(device); !problem.isEmpty())
            RaiseInOutError(device, problem);
        if (auto holder = FindPortHolder(device, FRoots)) RaiseAlreadyOpen(device, holder);
        if (const QString problem = LockProblem(device, FRoots); !problem.isEmpty())
            RaiseInOutError(device, problem);
    }
    RaiseInOutError(device, QStringLiteral("Cannot open %1: %2").arg(device, cause));
}

void TApdComPort::RaiseAlreadyOpen(const QString& device, std::optional<TPortHolder> holder) {
    emit Refused(device, holder.value_or(TPortHolder{}));
    throw EAlreadyOpen(QStringLiteral("ie_Open - device already open"), std::move(holder));
}

void TApdComPort::RaiseInOutError(const QString& device, const QString& reason) {
    emit OpenFailed(device, reason);
    throw EInOutError(reason);
}

void TApdComPort::CloseDevice() {
    if (FSerial.isOpen()) FSerial.clear(QSerialPort::AllDirections);
    ReleaseDevice();
}

// Closes without discarding what waits in the device, which may be another program's.
void TApdComPort::ReleaseDevice() {
    if (FSerial.isOpen())
        FSerial.close();  // QSerialPort restores the line settings it found, removes its lock
    FSerial.clearError();
    FClaim.Release();  // only once QSerialPort has let go, so nobody can take the port between
}

void TApdComPort::SerialError(QSerialPort::SerialPortError error) {
    const bool failed = error == QSerialPort::ResourceError || error == QSerialPort::ReadError ||
                        error == QSerialPort::WriteError;
    if (!failed || !FSerial.isOpen() || FFailure) return;
    FFailure = error == QSerialPort::WriteError || FSerial.bytesToWrite() > 0 ? TFailure::Write
                                                                              : TFailure::Read;
    // Reported once QSerialPort has finished reporting the error, or at the close if that is
    // sooner.
    QMetaObject::invokeMethod(this, &TApdComPort::ReportFailure, Qt::QueuedConnection);
}

void TApdComPort::ReportFailure() {
    if (!FFailure) return;
    // Closed before the box is shown, so the failing device cannot raise another one meanwhile;
    // what closing it raises belongs to the same failure.
    CloseDevice();
    const TFailure failure = *FFailure;
    FFailure.reset();
    FApplication.ShowError(QStringLiteral("Application Error"),
                           failure == TFailure::Write ? QStringLiteral("Device write error")
                                                      : QStringLiteral("Device read error"));
}
