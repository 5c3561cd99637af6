#include "terminalsearch.h"

#include <algorithm>

#include <QScopeGuard>
#include <memory>
#include <span>
#include <vector>

#include "apdcomport.h"
#include "comportdevice.h"
#include "apddatapacket.h"
#include "application.h"
#include "descriptors.h"
#include "devicemap.h"
#include "paths.h"
#include "portmap.h"
#include "portwords.h"
#include "probe.h"
#include "quencomports.h"
#include "sysutils.h"

namespace {

// One port's connection for one probe. Its boxes come here rather than to a screen, so a
// failure the component reports (such as "Device read error") becomes this port's reason.
class TPortProbe : public TDialogs {
public:
    TPortProbe(TApplication& application, const TSerialPortMap& ports, const TDeviceMap& map,
               const TListedPort& port, int rate, std::chrono::milliseconds tick)
        : FApplication(application.Loop(), *this, application.ExeName(), &application),
          FMap(map),
          FComPort(nullptr, FApplication, ports, tick),
          FDataPacket(nullptr),
          FPort(port),
          FDevice(QtString(port.Device)),
          FBluetooth(map.IsBluetooth(FDevice)) {
        FComPort.AutoOpen = false;
        FComPort.SetBaud(rate);
        FComPort.OnLink.Add([this](const String& device, TLinkState state) {
            if (state != TLinkState::Failed) return;
            FNotConnected = true;
            Fail(QtString(NotConnectedReason(FMap.IdentityOf(QtString(device)))));
        });
        WatchForScanTool(FDataPacket, &FComPort,
                         [this](TObject*, const void*, int) { FFound = true; });
    }

    void Message(const String& /*caption*/, const String& text) override { Fail(QtString(text)); }
    void Error(const String& /*caption*/, const String& text) override { Fail(QtString(text)); }

    bool Bluetooth() const { return FBluetooth; }
    const QString& Device() const { return FDevice; }

    // Claims the port and opens it; a Bluetooth port's link only starts coming up.
    void Begin() {
        Try([this] {
            FComPort.SetComNumber(std::uint16_t(StrToInt(PortNumberText(FPort.Name))));
            FComPort.BeginOpen();
        });
    }
    bool Connecting() { return FComPort.Linking() && FComPort.PollLink() == TLinkState::Connecting; }
    // Opens a Bluetooth port whose link has settled, or whose wait is over.
    void Complete() {
        Try([this] { FComPort.CompleteOpen(); });
    }
    // Reports the port as not probed, for `reason`, without opening it.
    void Skip(const QString& reason) { Fail(reason); }

    void Send(std::string_view text) {
        if (FComPort.Open()) FComPort.PutString(text);
    }

    // What arrived until now decides; whatever arrives later is credited to nobody.
    void TakeVerdict() { FFoundInTime = FFound; }

    void Close() { FComPort.SetOpen(false); }
    bool IsOpen() const { return FComPort.Open(); }
    // Whether its Bluetooth link did not come up, and why it was not probed then.
    bool NotConnected() const { return FNotConnected; }
    const QString& Reason() const { return FReason; }

    TProbeResult Result(int rate) const {
        using enum TProbeResult::TVerdict;
        if (FFoundInTime) return {FPort, rate, Found, {}, FBluetooth};
        if (!FReason.isEmpty()) return {FPort, rate, NotProbed, FReason, FBluetooth, FRefused};
        return {FPort, rate, Nothing, {}, FBluetooth};
    }

private:
    TApplication FApplication;
    const TDeviceMap& FMap;
    TApdComPort FComPort;
    TApdDataPacket FDataPacket;
    TListedPort FPort;
    QString FDevice;
    bool FBluetooth;
    bool FFound = false;
    bool FFoundInTime = false;
    bool FNotConnected = false;
    QString FReason;
    bool FRefused = false;

    void Fail(const QString& reason) {
        if (FReason.isEmpty()) FReason = reason;
    }

    template <class Step>
    void Try(Step step) {
        try {
            step();
        } catch (const EBadId&) {
            Fail(QStringLiteral("missing: no such device"));
        } catch (const EAlreadyOpen& e) {
            FRefused = FReason.isEmpty();
            Fail(QtString(HeldReason(e.Holder.value_or(TPortHolder{}), FMap.IdentityOf(FDevice))));
        } catch (const EInOutError& e) {
            FRefused = FReason.isEmpty() && e.Reason && MayBecomeFree(*e.Reason);
            Fail(QtString(e.Message()));
        } catch (const Exception& e) {
            Fail(QtString(e.Message()));
        }
    }
};

using TProbes = std::vector<std::unique_ptr<TPortProbe>>;

// The ports looked for in one look through /proc, and opened right after it: a program that
// opens a port between the look and our open is missed, so the look is made again for each
// stretch of ports rather than once for a thousand.
constexpr qsizetype kPortsALook = 64;

// Kept free for what a probe opens for a moment while its ports are open: a lock file read, the
// serial library looking at a stale lock, a directory of /proc, and whatever else the toolkit
// opens on the way.
constexpr int kSpareDescriptors = 32;

// As many ports as the descriptors left allow, and one at the least.
qsizetype PortsOpenAtOnce() {
    return std::max(1, (FreeDescriptors() - kSpareDescriptors) /
                           TLinuxComPortDevice::kDescriptorsOpen);
}

}  // namespace

TTerminalSearch::TTerminalSearch(TApplication& application, const TDeviceMap& map,
                                 std::chrono::milliseconds tick)
    : FApplication(application), FMap(map), FTick(tick), FTicks(application, tick) {}

bool TTerminalSearch::Interrupted() const {
    return FApplication.Terminated();
}

QList<TProbeResult> TTerminalSearch::Run(const std::vector<TListedPort>& ports,
                                         const QList<int>& rates, bool oneAtATime) {
    const std::size_t groupSize = oneAtATime ? 1 : std::size_t(PortsOpenAtOnce());
    std::vector<std::vector<TListedPort>> groups;
    for (std::size_t first = 0; first < ports.size(); first += groupSize)
        groups.emplace_back(ports.begin() + std::ptrdiff_t(first),
                            ports.begin() + std::ptrdiff_t(std::min(ports.size(), first + groupSize)));
    QList<TProbeResult> results;
    for (const int rate : rates)
        for (const std::vector<TListedPort>& group : groups)
            if (!ProbeGroup(group, rate, results)) return results;
    return results;
}

// The window's probe, in lock-step over the group: open all, "\r" to all, 5 ticks, "AT@1\r" to
// all, 5 and 10 ticks, verdicts, close all. False when the search is to end.
bool TTerminalSearch::ProbeGroup(const std::vector<TListedPort>& group, int rate,
                                 QList<TProbeResult>& results) {
    if (Interrupted()) return false;
    // Each open asks this for the other processes that have its port open: the last look
    // through /proc made for it, just before.
    QHash<QString, TPortHolder> openHolders;
    const THolderLookup findHolder = [&openHolders](const QString& device) {
        const auto holder = openHolders.constFind(device);
        return holder != openHolders.cend() ? std::optional(*holder) : std::nullopt;
    };
    TPortHolderRoots roots = FMap.HolderRoots();
    // A port named by a link of the user's (--port) goes by that name too, and a lock another
    // program wrote under it keeps us off.
    QHash<QString, QString> namedBy;
    for (const TListedPort& port : group)
        if (!port.StableName.empty())
            namedBy.insert(QtString(port.Device), QtString(port.StableName));
    roots.LinksOf = [mapRoots = roots, namedBy](const QString& device) {
        QStringList links = LinksOf(device, mapRoots);
        if (const QString link = namedBy.value(device); !link.isEmpty() && !links.contains(link))
            links.append(link);
        return links;
    };
    const auto lookFor = [&openHolders, &roots](const auto& probes) {
        QStringList devices;
        for (TPortProbe* probe : probes) devices.append(probe->Device());
        openHolders = FindOpenHolders(devices, roots.Proc);
    };
    const TLinuxPortMap ports(FMap, findHolder, roots);
    TProbes probes;
    const auto closeAll = [&probes] {
        for (const auto& probe : probes) probe->Close();
    };
    // However the probe ends, no port stays open behind it.
    const auto closeOnExit = qScopeGuard(closeAll);
    std::vector<TPortProbe*> bluetooth, wired;
    for (const TListedPort& port : group) {
        probes.push_back(std::make_unique<TPortProbe>(FApplication, ports, FMap, port, rate, FTick));
        TPortProbe* probe = probes.back().get();
        if (const auto reason = FNotConnected.constFind(probe->Device());
            reason != FNotConnected.cend())
            probe->Skip(*reason);  // the rate does not matter there, and a wait costs seconds
        else
            (probe->Bluetooth() ? bluetooth : wired).push_back(probe);
    }

    // Bluetooth links first, all coming up at once: each takes seconds, and no port is looked
    // for, then made to wait before it is opened.
    for (qsizetype first = 0; first < qsizetype(bluetooth.size()); first += kPortsALook) {
        const auto stretch = std::span(bluetooth).subspan(
            first, std::min(kPortsALook, qsizetype(bluetooth.size()) - first));
        lookFor(stretch);
        for (TPortProbe* probe : stretch) {
            if (Interrupted()) return false;
            probe->Begin();
        }
    }
    FTicks.DelayTicksUntil(TApdComPort::kLinkTicks, [&bluetooth] {
        // Every link is asked at every tick: each opens by what it last said.
        bool settled = true;
        for (TPortProbe* probe : bluetooth) settled = !probe->Connecting() && settled;
        return settled;
    });
    if (Interrupted()) return false;
    // Whoever opened a Bluetooth port while its link came up holds it now; root can.
    lookFor(bluetooth);
    for (TPortProbe* probe : bluetooth) {
        probe->Complete();
        if (probe->NotConnected()) FNotConnected.insert(probe->Device(), probe->Reason());
    }
    for (qsizetype first = 0; first < qsizetype(wired.size()); first += kPortsALook) {
        const auto stretch =
            std::span(wired).subspan(first, std::min(kPortsALook, qsizetype(wired.size()) - first));
        lookFor(stretch);
        for (TPortProbe* probe : stretch) {
            if (Interrupted()) return false;
            probe->Begin();
        }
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
