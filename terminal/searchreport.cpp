#include "searchreport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <algorithm>
#include <iterator>

#include "listedports.h"
#include "paths.h"
#include "probe.h"
#include "terminaltext.h"

namespace {

using enum TProbeResult::TVerdict;

// As the summary names a port that answered, with the name to give other programs: "COM3
// (/dev/ttyUSB0, /dev/serial/by-id/...) at 38400 and 9600 baud".
QString Where(const TListedPort& port, const std::vector<int>& rates) {
    return TerminalText(
        QtString(PortOnDevice(port.Name, port.Device, port.StableName) + ' ' + AtBaud(rates)));
}

// As a probe's line names it: "COM3 (/dev/ttyUSB0) at 9600 baud". A stable name is some 60
// characters, which would wrap every line in an 80-column terminal; --list, the summary and JSON
// give it.
QString Where(const TProbeResult& result) {
    return TerminalText(
        QtString(PortOnDevice(result.Port.Name, result.Port.Device) + ' ' + AtBaud({result.Rate})));
}

QString VerdictKey(TProbeResult::TVerdict verdict) {
    switch (verdict) {
        case Found:
            return QStringLiteral("found");
        case Nothing:
            return QStringLiteral("nothing");
        case NotProbed:
            return QStringLiteral("not-probed");
    }
    return {};
}

QList<TProbeResult> WithVerdict(const QList<TProbeResult>& results,
                                TProbeResult::TVerdict verdict) {
    QList<TProbeResult> matching;
    for (const TProbeResult& result : results)
        if (result.Verdict == verdict) matching.append(result);
    return matching;
}

qsizetype PortCount(const QList<TProbeResult>& results) {
    QSet<QString> ports;
    for (const TProbeResult& result : results) ports.insert(QtString(result.Port.Name));
    return ports.size();
}

QString Ports(qsizetype count) {
    return count == 1 ? QStringLiteral("1 port") : QStringLiteral("%1 ports").arg(count);
}

// " at 38400 baud" when the search was narrowed to other rates than a whole search probes, in
// the order they were probed.
QString NarrowedRates(const QList<TProbeResult>& results) {
    std::vector<int> rates;
    for (const TProbeResult& result : results)
        if (std::find(rates.begin(), rates.end(), result.Rate) == rates.end())
            rates.push_back(result.Rate);
    const bool whole = std::ranges::is_permutation(rates, kPassBauds);
    return whole || rates.empty() ? QString() : u' ' + QtString(AtBaud(rates));
}

}  // namespace

QString ResultLine(const TProbeResult& result) {
    switch (result.Verdict) {
        case Found:
            return Where(result) + QStringLiteral(": found scan tool!");
        case Nothing:
            return Where(result) + QStringLiteral(": nothing");
        case NotProbed:
            return Where(result) + QStringLiteral(": not probed: ") + TerminalText(result.Reason);
    }
    return {};
}

QString SummaryLine(const QList<TProbeResult>& results, bool interrupted) {
    // Each port once, with every rate it answered at, as the window's footer names them.
    std::vector<std::pair<TListedPort, std::vector<int>>> answers;
    for (const TProbeResult& result : WithVerdict(results, Found)) {
        const auto same = std::find_if(answers.begin(), answers.end(), [&](const auto& answer) {
            return answer.first.Device == result.Port.Device;
        });
        if (same == answers.end())
            answers.push_back({result.Port, {result.Rate}});
        else
            same->second.push_back(result.Rate);
    }
    QStringList found;
    for (const auto& [port, rates] : answers) found.append(Where(port, rates));
    if (!found.isEmpty()) return QStringLiteral("Scan tool found on ") + found.join("; ") + '.';
    if (interrupted) return QStringLiteral("Search interrupted; no scan tool found so far.");
    if (results.isEmpty()) return QStringLiteral("No serial ports found.");
    const qsizetype unprobed = PortCount(WithVerdict(results, NotProbed));
    if (unprobed > 0)
        return QStringLiteral("No scan tool found%1; %2 of %3 could not be probed.")
            .arg(NarrowedRates(results))
            .arg(unprobed)
            .arg(Ports(PortCount(results)));
    return QStringLiteral("No scan tool found on %1%2.")
        .arg(Ports(PortCount(results)), NarrowedRates(results));
}

QJsonDocument SearchDocument(const QList<TProbeResult>& results, bool interrupted) {
    QJsonArray probes;
    QJsonArray found;
    for (const TProbeResult& result : results) {
        QJsonObject where{{"port", QtString(result.Port.Name)},
                          {"device", QtString(result.Port.Device)},
                          {"stableName", QtString(result.Port.StableName)},
                          {"rate", result.Rate}};
        if (result.Bluetooth) where.insert("bluetooth", true);
        QJsonObject probe = where;
        probe.insert("verdict", VerdictKey(result.Verdict));
        probe.insert("reason", result.Reason);
        probes.append(probe);
        if (result.Verdict == Found) found.append(where);
    }
    return QJsonDocument(
        QJsonObject{{"probes", probes}, {"found", found}, {"interrupted", interrupted}});
}

// The rate is the serial line's, and a Bluetooth port has none: either rate reaches the tool.
QString RateNote(const QList<TProbeResult>& results) {
    QStringList bluetooth;
    for (const TProbeResult& result : results)
        if (result.Bluetooth && !bluetooth.contains(QtString(result.Port.Name)))
            bluetooth.append(QtString(result.Port.Name));
    if (bluetooth.isEmpty()) return {};
    return QStringLiteral("The baud rate does not matter on a Bluetooth port (%1).\n")
        .arg(bluetooth.join(QStringLiteral(", ")));
}

int SearchExitStatus(const QList<TProbeResult>& results) {
    if (!WithVerdict(results, Found).isEmpty()) return 0;
    return WithVerdict(results, NotProbed).isEmpty() ? 1 : 3;
}
