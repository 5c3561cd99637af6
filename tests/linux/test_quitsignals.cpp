// Quit signals in a program held up where it cannot honour them: the first asks it to end when it
// can, a second ends it at once, and a signal it was started to ignore counts for nothing.

#include <signal.h>
#include <QtTest>

namespace {

// Readiness and ends, not speed: a loaded machine may take its time.
constexpr int kWaitMs = 60000;

}  // namespace

class TestQuitSignals : public QObject {
    Q_OBJECT
private slots:
    void aSecondSignalEndsTheProgramAtOnce_data();
    void aSecondSignalEndsTheProgramAtOnce();
};

void TestQuitSignals::aSecondSignalEndsTheProgramAtOnce_data() {
    QTest::addColumn<int>("ignored");  // by the program from its start; 0 for none
    QTest::addColumn<QList<int>>("sent");
    QTest::addColumn<QStringList>("caught");  // the signal it says it caught, after each one
    QTest::addColumn<int>("diedOf");          // the signal that ended it; 0 when it ended itself
    QTest::addColumn<int>("status");          // its exit status then

    QTest::newRow("one SIGINT: asked to end, it ends when it can")
        << 0 << QList<int>{SIGINT} << QStringList{"2"} << 0 << 128 + SIGINT;
    QTest::newRow("a second SIGINT")
        << 0 << QList<int>{SIGINT, SIGINT} << QStringList{"2"} << SIGINT << 0;
    QTest::newRow("SIGTERM after SIGINT")
        << 0 << QList<int>{SIGINT, SIGTERM} << QStringList{"2"} << SIGTERM << 0;
    QTest::newRow("SIGHUP after SIGTERM")
        << 0 << QList<int>{SIGTERM, SIGHUP} << QStringList{"15"} << SIGHUP << 0;
    QTest::newRow("SIGINT ignored from the start, twice")
        << SIGINT << QList<int>{SIGINT, SIGINT} << QStringList{"0", "0"} << 0 << 0;
    QTest::newRow("an ignored SIGINT is no first request")
        << SIGINT << QList<int>{SIGINT, SIGTERM, SIGTERM} << QStringList{"0", "15"} << SIGTERM << 0;
}

void TestQuitSignals::aSecondSignalEndsTheProgramAtOnce() {
    QFETCH(int, ignored);
    QFETCH(QList<int>, sent);
    QProcess program;
    if (ignored != 0) program.setChildProcessModifier([ignored] { ::signal(ignored, SIG_IGN); });
    program.start(QCoreApplication::applicationDirPath() + "/busyprogram");
    QVERIFY(program.waitForReadyRead(kWaitMs));
    QCOMPARE(program.readLine(), "ready\n");

    // After each signal, the program is asked what it caught: its answer comes once the signal
    // was handled, as a signal sent before the question is delivered before the program can
    // read it. A signal that ends the program leaves the question unanswered.
    QStringList caught;
    for (const int signal : sent) {
        QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
        program.write("?\n");
        QDeadlineTimer deadline(kWaitMs);
        while (!program.canReadLine() && program.state() == QProcess::Running &&
               !deadline.hasExpired())
            program.waitForReadyRead(int(deadline.remainingTime()));
        if (program.canReadLine()) caught.append(QString::fromLatin1(program.readLine()).trimmed());
    }
    program.closeWriteChannel();
    QVERIFY(program.state() == QProcess::NotRunning || program.waitForFinished(kWaitMs));

    QTEST(caught, "caught");
    QFETCH(int, diedOf);
    QFETCH(int, status);
    if (diedOf != 0) {
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);
        QCOMPARE(program.exitCode(), diedOf);  // Qt's exit code for a process a signal ended
    } else {
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), status);
    }
}

QTEST_GUILESS_MAIN(TestQuitSignals)
#include "test_quitsignals.moc"
