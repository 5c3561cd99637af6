// The terminal search on more ports than a process may hold open at once under the usual limit
// of descriptors.

#include <sys/resource.h>
#include <QtTest>

#include "application.h"
#include "devicemap.h"
#include "qtmessageloop.h"
#include "recordedboxes.h"
#include "terminalsearch.h"

class TestTerminalSearch : public QObject {
    Q_OBJECT
private slots:
    void thousandPortsUnderTheUsualLimit();
};

void TestTerminalSearch::thousandPortsUnderTheUsualLimit() {
    constexpr int kPorts = 1100;
    // The devices, in a process of their own with descriptors enough for them: silent, and a
    // scan tool answering at 9600 baud on the last port.
    QProcess devices;
    devices.start(QStringLiteral(ORVINTO_SIMPORTS), {QString::number(kPorts)});
    QList<TDeviceValue> values;
    std::vector<TListedPort> ports;
    while (ports.size() < kPorts && (devices.canReadLine() || devices.waitForReadyRead(-1))) {
        const QString path = QString::fromLocal8Bit(devices.readLine()).trimmed();
        const String name = ComName(int(ports.size()) + 1);
        values.append({path, QString::fromStdString(name)});
        ports.push_back({name, path.toStdString()});
    }
    if (ports.size() < kPorts)
        QSKIP(qPrintable("the simulated devices did not start: " + devices.readAllStandardError()));
    const auto stopDevices = qScopeGuard([&devices] {
        devices.closeWriteChannel();
        devices.waitForFinished(-1);
    });

    // The soft limit a shell gives (ulimit -n): a descriptor an open port do not fit.
    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const auto restore = qScopeGuard([&saved] { ::setrlimit(RLIMIT_NOFILE, &saved); });
    const rlimit usual{std::min<rlim_t>(saved.rlim_cur, 1024), saved.rlim_max};
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &usual), 0);

    TRecordedBoxes boxes;
    TQtMessageLoop loop;
    TApplication application(loop, boxes, "/usr/bin/orvinto");
    const TStaticDeviceMap map(values);
    TTerminalSearch search(application, map);
    QStringList verdicts;
    for (const TProbeResult& result : search.Run(ports, {38400, 9600}, false))
        verdicts.append(QStringLiteral("%1@%2=%3")
                            .arg(QString::fromStdString(result.Port.Name))
                            .arg(result.Rate)
                            .arg(result.Verdict == TProbeResult::TVerdict::Found ? "found"
                                 : result.Verdict == TProbeResult::TVerdict::Nothing
                                     ? "nothing"
                                     : result.Reason));

    // Every verdict, in the listing's order at each rate, and the tool where it is.
    QStringList expected;
    for (const int rate : {38400, 9600})
        for (const TListedPort& port : ports)
            expected.append(QStringLiteral("%1@%2=%3")
                                .arg(QString::fromStdString(port.Name))
                                .arg(rate)
                                .arg(rate == 9600 && &port == &ports.back() ? "found" : "nothing"));
    QCOMPARE(verdicts, expected);
    QVERIFY(boxes.Lines.empty());
}

QTEST_GUILESS_MAIN(TestTerminalSearch)
#include "test_terminalsearch.moc"
