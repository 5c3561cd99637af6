#include "terminalsearch.h"

#include <algorithm>

#include <QScopeGuard>
#include <memory>
#include <vector>

#include "apdcomport.h"
#include "apddatapacket.h"
#include "application.h"
#include "descriptors.h"
#include "devicemap.h"
#include "probe.h"
#include "sysutils.h"

namespace {

// One port's connection for one probe. Its boxes come here rather than to a screen, so a
// failure the component reports (such as "Device read error") becomes this port's reason.
class TPortProbe : public TDialogs {
public:
    TPortProbe(const TApplication& application, const TDeviceMap& map, const TListedPort& port,
               int rate, const THolderLookup& findHolder, std::chrono::milliseconds tick)
        : FApplication(application.ExeName(), *this, &application),
          FMap(map),
          FComPort(FApplication, map, nullptr, {}, tick),
          FPort(port),
          FBluetooth(map.IsBluetooth(port.Device)) {
        FComPort.AutoOpen = false;
        FComPort.FindHolder = findHolder;
        FComPort.SetBaud(rate);
        QObject::connect(&FComPort, &TApdComPort::Link, &FApplication,
                         [this](const QString& device, TLinkState state) {
                             if (state == TLinkState::Failed)
                                 Fail(NotConnectedReason(FMap.IdentityOf(device)));
                         });
        WatchForScanTool(FDataPacket, &FComPort,
                         [this](QObject*, const void*, int) { FFound = true; });
    }

    void Message(const QString& /*caption*/, const QString& text) override { Fail(text); }
    void Error(const QString& /*caption*/, const QString& text) override { Fail(text); }

    void Open() {
        try {
            FComPort.SetComNumber(quint16(StrToInt(FPort.Name.mid(3))));
            FComPort.SetOpen(true);
        } catch (const EBadId&) {
            Fail(QStringLiteral("missing: no such device"));
        } catch (const EAlreadyOpen& e) {
            Fail(HeldReason(e.Holder.value_or(TPortHolder{}), FMap.IdentityOf(FPort.Device)));
        } catch (const Exception& e) {
            Fail(e.Message());
        }
    }

    void Send(const QByteArray& text) {
        if (FComPort.Open()) FComPort.PutString(text);
    }

    // What arrived until now decides; whatever arrives later is credited to nobody.
    void TakeVerdict() { FFoundInTime = FFound; }

    void Close() { FComPort.SetOpen(false); }
    bool IsOpen() const { return FComPort.Open(); }

    TProbeResult Result(int rate) const {
        using enum TProbeResult::TVerdict;
        if (FFoundInTime) return {FPort, rate, Found, {}, FBluetooth};
        if (!FReason.isEmpty()) return {FPort, rate, NotProbed, FReason, FBluetooth};
        return {FPort, rate, Nothing, {}, FBluetooth};
    }

private:
    TApplication FApplication;
    const TDeviceMap& FMap;
    TApdComPort FComPort;
    TApdDataPacket FDataPacket;
    TListedPort FPort;
    bool FBluetooth;
    bool FFound = false;
    bool FFoundInTime = false;
    QString FReason;

    void Fail(const QString& reason) {
        if (FReason.isEmpty()) FReason = reason;
    }
};

// Kept free for what a probe opens for a moment while its ports are open: a lock file read, the
// serial library looking at a stale lock, a directory of /proc, and whatever else the toolkit
// opens on the way.
constexpr int kSpareDescriptors = 32;

// As many ports as the descriptors left allow, and one at the least.
qsizetype PortsOpenAtOnce() {
    return std::max(1, (FreeDescriptors() - kSpareDescriptors) / TApdComPort::kDescriptorsOpen);
}

}  // namespace

TTerminalSearch::TTerminalSearch(TApplication& application, const TDeviceMap& map,
                                 std::chrono::milliseconds tick)
    : FApplication(application), FMap(map), FTick(tick), FTicks(application, tick) {}

bool TTerminalSearch::Interrupted() const {
    return FApplication.Terminated();
}

QList<TProbeResult> TTerminalSearch::Run(const QList<TListedPort>& ports, const QList<int>& rates,
                                         bool oneAtATime) {
    const qsizetype groupSize = oneAtATime ? 1 : PortsOpenAtOnce();
    QList<QList<TListedPort>> groups;
    for (qsizetype first = 0; first < ports.size(); first += groupSize)
        groups.append(ports.mid(first, groupSize));
    QList<TProbeResult> results;
    for (const int rate : kPassBauds) {
        if (!rates.contains(rate)) continue;
        for (const QList<TListedPort>& group : groups)
            if (!ProbeGroup(group, rate, results)) return results;
    }
    return results;
}

// The window's probe, in lock-step over the group: open all, "\r" to all, 5 ticks, "AT@1\r" to
// all, 5 and 10 ticks, verdicts, close all. False when the search is to end.
bool TTerminalSearch::ProbeGroup(const QList<TListedPort>& group, int rate,
                                 QList<TProbeResult>& results) {
    if (Interrupted()) return false;
    // One look through the processes for the whole group: the opens follow one another within
    // milliseconds, and each still reads the lock files and takes the device's flock itself.
    QStringList devices;
    for (const TListedPort& port : group) devices.append(port.Device);
    const QHash<QString, TPortHolder> openHolders = FindOpenHolders(devices);
    const THolderLookup findHolder = [&openHolders](const QString& device) {
        return FindPortHolder(device, openHolders);
    };
    std::vector<std::unique_ptr<TPortProbe>> probes;
    const auto closeAll = [&probes] {
        for (const auto& probe : probes) probe->Close();
    };
    // However the probe ends, no port stays open behind it.
    const auto closeOnExit = qScopeGuard(closeAll);
    for (const TListedPort& port : group) {
        if (Interrupted()) return false;
        probes.push_back(
            std::make_unique<TPortProbe>(FApplication, FMap, port, rate, findHolder, FTick));
        probes.back()->Open();
    }
    // With no port open there is nothing to send to or listen for.
    const bool anyOpen = std::any_of(probes.begin(), probes.end(),
                                     [](const auto& probe) { return probe->IsOpen(); });
    if (anyOpen) {
        for (const auto& probe : probes) probe->Send(kWakeUp);
        FTicks.DelayTicks(kFirstWait);
        for (const auto& probe : probes) probe->Send(kProbeCommand);
        FTicks.DelayTicks(kSecondWait);
        FTicks.DelayTicks(kThirdWait);
    }
    if (Interrupted()) return false;
    for (const auto& probe : probes) probe->TakeVerdict();

    // Closed before the results are read: a device failure is reported at the latest then.
    closeAll();
    for (const auto& probe : probes) {
        results.append(probe->Result(rate));
        if (OnResult) OnResult(results.back());
    }
    return true;
}
