#pragma once
// The search from a terminal: the window's probe, on many ports at once. Each port gets its own
// connection and detector, so a reply is credited only to the port it arrived on; a port that
// cannot be probed is reported with its reason, and the search goes on. The ports are probed in
// groups, each as large as the descriptors the process has left allow, in the listing's order.

#include <QHash>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>

#include "portlisting.h"
#include "tickwait.h"

class TApplication;
class TDeviceMap;

struct TProbeResult {
    enum class TVerdict { Found, Nothing, NotProbed };
    TListedPort Port;
    int Rate = 0;
    TVerdict Verdict = TVerdict::Nothing;
    QString Reason;          // why it could not be probed
    bool Bluetooth = false;  // a Bluetooth port, on which the rate does not matter
    // Not probed because another program held it, or the system kept us off it: it may be free
    // later, unlike a port that is missing or failed.
    bool Refused = false;
};

class TTerminalSearch {
public:
    TTerminalSearch(TApplication& application, const TDeviceMap& map,
                    std::chrono::milliseconds tick = TTickWait::kTick);

    // Called with each verdict as soon as it is known.
    std::function<void(const TProbeResult&)> OnResult;

    // Probes `ports` at each of `rates` in their order, a rate as the window's pass: all ports of
    // a rate at the same time (as many as can be open at once), or one after another. Ends early,
    // with every port closed and no port opened or written to after, once the application is
    // ending; what was probed until then is returned.
    QList<TProbeResult> Run(const std::vector<TListedPort>& ports, const QList<int>& rates,
                            bool oneAtATime);

    bool Interrupted() const;
    const TTickWait& TickWait() const { return FTicks; }

private:
    TApplication& FApplication;
    const TDeviceMap& FMap;
    std::chrono::milliseconds FTick;
    TTickWait FTicks;
    // The Bluetooth ports whose link did not come up, by device, with the reason: not waited
    // for again at the next rate.
    QHash<QString, QString> FNotConnected;

    bool ProbeGroup(const std::vector<TListedPort>& group, int rate,
                    QList<TProbeResult>& results);
};
