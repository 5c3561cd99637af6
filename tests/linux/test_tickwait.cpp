// The timed wait: its length in ticks, its cost, and what it lets happen meanwhile.

#include <QtTest>
#include <ctime>
#include <thread>

#include "application.h"
#include "qtmessageloop.h"
#include "recordedboxes.h"
#include "tickwait.h"

namespace {

// The millisecond clock that ticks are counted on.
qint64 NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

}  // namespace

class TestTickWait : public QObject {
    Q_OBJECT
private slots:
    void lastsItsTicks_data();
    void lastsItsTicks();
    void endsInTheTickAfterItsLast_data();
    void endsInTheTickAfterItsLast();
    void deliversEventsMeanwhile();
    void endsAtOnceOnceTheApplicationIsEnding();

private:
    TRecordedBoxes boxes;
};

void TestTickWait::lastsItsTicks_data() {
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("moreThanMs");
    QTest::newRow("5 ticks") << 5 << 275;
    QTest::newRow("10 ticks") << 10 << 550;
    QTest::newRow("none") << 0 << -1;
    QTest::newRow("negative") << -3 << -1;
}

void TestTickWait::lastsItsTicks() {
    QFETCH(int, ticks);
    QFETCH(int, moreThanMs);
    TQtMessageLoop loop;
    TApplication application(loop, boxes, "/usr/bin/orvinto");
    TTickWait wait(application);
    // Never early, however busy the machine; how late is the next test's matter.
    for (int round = 0; round < 3; ++round) {
        const qint64 start = NowMs();
        const double cpuBefore = CpuMs();
        const auto waitedBefore = wait.Waited();
        const auto entered = std::chrono::steady_clock::now();
        wait.DelayTicks(ticks);
        const auto outside = std::chrono::steady_clock::now() - entered;
        const qint64 elapsed = NowMs() - start;
        const double cpu = CpuMs() - cpuBefore;
        QVERIFY2(elapsed > moreThanMs, qPrintable(QString::number(elapsed)));
        QVERIFY2(cpu < 5, qPrintable(QStringLiteral("%1 ms of CPU").arg(cpu)));  // it sleeps
        // The statistic counts this wait, whole, and nothing else.
        const auto waited = wait.Waited() - waitedBefore;
        QVERIFY(waited <= outside);
        if (ticks > 0)
            QVERIFY(waited > std::chrono::milliseconds(moreThanMs));
        else
            QCOMPARE(waited.count(), 0);
    }
}

void TestTickWait::endsInTheTickAfterItsLast_data() {
    QTest::addColumn<int>("ticks");
    QTest::newRow("1 tick") << 1;
    QTest::newRow("2 ticks") << 2;
}

void TestTickWait::endsInTheTickAfterItsLast() {
    // Ticks long enough that only a wait that overshoots its end, and not a busy machine, ends
    // in a later tick: the machine would have to keep us from running for a whole tick.
    QFETCH(int, ticks);
    const std::chrono::milliseconds tick(400);
    TQtMessageLoop loop;
    TApplication application(loop, boxes, "/usr/bin/orvinto");
    TTickWait wait(application, tick);
    const auto tickNow = [tick] {
        return std::chrono::steady_clock::now().time_since_epoch() / tick;
    };
    // Started early in a tick, so that the wait's own start falls in the tick read here.
    const auto next = std::chrono::steady_clock::time_point((tickNow() + 1) * tick);
    std::this_thread::sleep_until(next + std::chrono::milliseconds(5));
    const auto started = tickNow();
    wait.DelayTicks(ticks);
    QCOMPARE(tickNow(), started + ticks + 1);
}

void TestTickWait::deliversEventsMeanwhile() {
    // A tick of an hour: the wait ends only because the event delivered during it asks to.
    TQtMessageLoop loop;
    TApplication application(loop, boxes, "/usr/bin/orvinto");
    bool delivered = false;
    QTimer::singleShot(0, [&] {
        delivered = true;
        application.Terminate();
    });
    TTickWait(application, std::chrono::hours(1)).DelayTicks(5);
    QVERIFY(delivered);
}

void TestTickWait::endsAtOnceOnceTheApplicationIsEnding() {
    // Ticks of an hour: a wait that did not end at once would not end before the test's own
    // time-out.
    TQtMessageLoop loop;
    TApplication application(loop, boxes, "/usr/bin/orvinto");
    TTickWait wait(application, std::chrono::hours(1));
    QTimer::singleShot(0, [&application] { application.Terminate(); });
    wait.DelayTicks(10);
    QVERIFY(application.Terminated());
    wait.DelayTicks(10);  // the request stays: later waits end at once too
    QVERIFY(wait.Waited() < std::chrono::hours(1));
}

QTEST_GUILESS_MAIN(TestTickWait)
#include "test_tickwait.moc"
