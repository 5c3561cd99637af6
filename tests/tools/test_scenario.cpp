// The headless scenario runner's output, byte for byte: acceptance checks read it.

#include <signal.h>
#include <termios.h>
#include <QtTest>

#include "portwords.h"
#include "scantool.h"
#include "virtualport.h"

namespace {

// Section headings exactly as the runner prints them in its log section.
const QByteArray kHeading = "= Retrieving list of available COM ports: =\n";
const QByteArray k38400 = "= Attempting to connect at 38400 baud =\n";
const QByteArray k9600 = "= Attempting to connect at 9600 baud =\n";

// Runs orvinto-scenario on a map file made of `map`, serving the virtual ports meanwhile.
QByteArray Scenario(const QByteArray& map, const QList<TVirtualPort*>& ports = {}) {
    // On failure, a short marker is returned instead of output, so a QCOMPARE against expected
    // output shows the cause. The virtual ports are handed to StartOnPorts along with the program
    // and its arguments.
    QTemporaryFile file;
    if (!file.open()) return "cannot write the map";
    file.write(map);
    file.close();
    QProcess runner;
    runner.setProcessChannelMode(QProcess::SeparateChannels);
    StartOnPorts(runner, QStringLiteral(ORVINTO_SCENARIO), {file.fileName()}, ports);
    // QTest::qWaitFor processes this process's events while it polls, so the scan tools here can
    // answer the runner during the wait.
    if (!QTest::qWaitFor([&] { return runner.state() == QProcess::NotRunning; }, 60000))
        return "timed out";
    if (runner.exitStatus() != QProcess::NormalExit || runner.exitCode() != 0) return "failed";
    return runner.readAllStandardOutput();
}

// Writes `map` into `file`, for a runner started by the test itself.
bool WriteMap(QTemporaryFile& file, const QByteArray& map) {
    // The file is the caller's because QTemporaryFile deletes it on destruction. It must outlive
    // the runner that reads it.
    if (!file.open()) return false;
    file.write(map);
    file.close();
    return true;
}

// Compares the four flag words and both speeds. The control-character array c_cc is not part of
// the comparison.
bool SameLineSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && ::cfgetispeed(&a) == ::cfgetispeed(&b) &&
           ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

// What the footer says to try when no port was found, or none answered.
QByteArray Advice(bool portsFound) {
    // The advice text for Linux, which differs by whether any port was found. It is appended to
    // the footer after its first sentence.
    return QByteArray::fromStdString(NotFoundAdvice(TMachine::Linux, portsFound));
}

QByteArray Line(const QString& path, const char* port) {
    return path.toUtf8() + '\t' + port + '\n';
}

}  // namespace

class TestScenario : public QObject {
    Q_OBJECT
private slots:
    void listingEndsEarly();
    void listsPortsInNumericOrder();
    void twoSilentPorts();
    void toolAt9600AndAMissingPort();
    void malformedMapLine_data();
    void malformedMapLine();
    void signalEndsTheSearchAndPutsThePortBack_data();
    void signalEndsTheSearchAndPutsThePortBack();
    void footerNamesEveryPlaceTheToolAnswered();
};

void TestScenario::listingEndsEarly() {
    // With no ports at all, the footer carries the no-ports advice.
    QCOMPARE(Scenario("\n"), "title: " + QByteArray(ORVINTO_TITLE) +
                                 "\nfooter: No COM ports to search. " + Advice(false) + "\nlog:\n" + kHeading +
                                 " Error: couldn't find any COM ports\n");
    const QByteArray out = Scenario("/dev/a\tCOM1\n/dev/b\tCNCA0\n\n/dev/c\tCOM2\n");
    QVERIFY(
        out.endsWith("error: orvinto: 'A0' is not a valid integer value.\n"
                     "footer: The search stopped before its end.\nlog:\n" +
                     kHeading));
}

void TestScenario::listsPortsInNumericOrder() {
    TVirtualPort one, two, ten;
    TScanTool silentOne(one), silentTwo(two), silentTen(ten);
    const QByteArray out =
        Scenario(Line(one.Path(), "COM1") + Line(ten.Path(), "COM10") + Line(two.Path(), "COM2"),
                 {&one, &two, &ten});
    QVERIFY2(out.contains("log:\n" + kHeading + "   COM1\n   COM2\n   COM10\n\n" + k38400 +
                          "  Looking on COM1...nothing\n  Looking on COM2...nothing\n"
                          "  Looking on COM10...nothing\n"),
             out.constData());
}

void TestScenario::twoSilentPorts() {
    TVirtualPort one, three;
    TScanTool silentOne(one), silentThree(three);
    const QByteArray nothing1 = "  Looking on COM1...nothing\n";
    const QByteArray nothing3 = "  Looking on COM3...nothing\n";
    const QByteArray out =
        Scenario(Line(three.Path(), "COM3") + Line(one.Path(), "COM1"), {&one, &three});
    // Ports were found but none answered, so the footer carries the other advice.
    QCOMPARE(out, "title: " + QByteArray(ORVINTO_TITLE) +
                      "\nfooter: No scan tool answered on any port. " + Advice(true) +
                      "\nlog:\n" + kHeading +
                      "   COM1\n   COM3\n\n" + k38400 + nothing1 + nothing3 + "\n\n" + k9600 +
                      nothing1 + nothing3 + "\n\nEnd of search.\n");
}

void TestScenario::toolAt9600AndAMissingPort() {
    TVirtualPort port;
    TReply chunked;
    chunked.text = "\r\n?\r\nmarLOVentics\r\n>";
    chunked.chunk = 3;
    chunked.gapMs = 10;
    TScanTool tool(port, {9600}, chunked);
    const QByteArray out =
        Scenario(Line(port.Path(), "COM10") + Line("/dev/orvinto-no-such-device", "COM2"), {&port});
    const QByteArray boxes =
        "box: orvinto: Unable to open. Specified COM port does not exist\n"
        "box: orvinto: COM Port Closed\n"
        "box: orvinto: COM Port Closed\n";
    QCOMPARE(out, "title: " + QByteArray(ORVINTO_TITLE) + "\n" + boxes + boxes +
                      "footer: Scan tool found on COM10 (" + port.Path().toUtf8() +
                      ") at 9600 baud.\nlog:\n" + kHeading + "   COM2\n   COM10\n\n" + k38400 +
                      "  Looking on COM2...nothing\n  Looking on COM10...nothing\n\n\n" + k9600 +
                      "  Looking on COM2...nothing\n"
                      "  Looking on COM10...<red>found scan tool!</red>\n \n\nEnd of search.\n");
}

// Each row is one malformed line. The runner must name its problem in words on standard error.
void TestScenario::malformedMapLine_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("problem");
    QTest::newRow("no TAB") << QByteArray("/dev/ttyS9 COM1")
                            << QByteArray("no TAB between the device path and the port name");
    QTest::newRow("spaces only") << QByteArray("   ") << QByteArray("only spaces");
    // The explicit length 16 (8 + 1 + 2 + 1 + 4 bytes) keeps the embedded NUL and everything after
    // it.
    QTest::newRow("NUL byte") << QByteArray("/dev/tty\0S1\tCOM1", 16) << QByteArray("a NUL byte");
    QTest::newRow("invalid UTF-8")
        << QByteArray("/dev/tty\xff\tCOM1") << QByteArray("not valid UTF-8");
    QTest::newRow("empty device path")
        << QByteArray("\tCOM1") << QByteArray("an empty device path");
}

void TestScenario::malformedMapLine() {
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, problem);
    QTemporaryFile map;
    QVERIFY(WriteMap(map, "/dev/orvinto-a\tCOM1\n" + line + "\n/dev/orvinto-b\tCOM2\n"));
    QProcess runner;
    runner.start(QStringLiteral(ORVINTO_SCENARIO), {map.fileName()});
    QVERIFY(runner.waitForFinished(30000));
    // Exit code 2 with empty standard output: the map is rejected before any search output is
    // printed.
    QCOMPARE(runner.exitCode(), 2);
    QCOMPARE(runner.readAllStandardOutput(), QByteArray());
    const QByteArray err = runner.readAllStandardError();
    QVERIFY2(err.contains("orvinto-scenario: " + map.fileName().toUtf8() + ", line 2: " + problem +
                          "\n"),
             err.constData());
}

// Each row sends one of these signals to the runner mid-search.
void TestScenario::signalEndsTheSearchAndPutsThePortBack_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestScenario::signalEndsTheSearchAndPutsThePortBack() {
    QFETCH(int, signal);
    TVirtualPort probed, next;
    // A terminal's line settings, which the search must leave as it found them.
    termios before{};
    QVERIFY(::tcgetattr(probed.Master(), &before) == 0);
    // Turns on canonical input, echo, signal characters and CR-to-NL mapping at 115200. The speed
    // alone differs from both probe rates, so a port left in probe settings would not compare
    // equal.
    before.c_lflag |= ICANON | ECHO | ISIG;
    before.c_iflag |= ICRNL;
    ::cfsetspeed(&before, B115200);
    QVERIFY(::tcsetattr(probed.Master(), TCSANOW, &before) == 0);
    // Read back, because tcsetattr can succeed while applying only some changes. The comparison
    // must use what the port really holds.
    QVERIFY(::tcgetattr(probed.Master(), &before) == 0);
    TScanTool device(probed), nextDevice(next);
    QTemporaryFile map;
    QVERIFY(WriteMap(map, Line(probed.Path(), "COM1") + Line(next.Path(), "COM2")));
    QProcess runner;
    StartOnPorts(runner, QStringLiteral(ORVINTO_SCENARIO), {map.fileName()}, {&probed, &next});

    // Waits until the first probe has reached the device, so the signal arrives while the search
    // has the port open.
    QTRY_VERIFY_WITH_TIMEOUT(device.AllReceived().contains("AT@1\r"), 30000);
    QCOMPARE(::kill(pid_t(runner.processId()), signal), 0);
    QVERIFY(runner.waitForFinished(30000));
    QCOMPARE(runner.exitStatus(), QProcess::NormalExit);
    // A normal exit with code 128 plus the signal number shows the runner handled the signal and
    // was not killed. For example, SIGTERM (15) gives 143 and SIGINT (2) gives 130.
    QCOMPARE(runner.exitCode(), 128 + signal);
    const QByteArray out = runner.readAllStandardOutput();
    // No boxes, yet the log still closes with "End of search." and the footer says the search
    // stopped early.
    QVERIFY2(!out.contains("box:") && out.contains("End of search.") &&
                 out.contains("\nfooter: The search stopped before its end.\n"),
             out.constData());
    // No further port was opened, and the probed one was put back as it was.
    QVERIFY(nextDevice.Received.isEmpty());
    // The lock file's name takes the path without its first five characters ("/dev/"), with the
    // remaining slashes turned into underscores. For example, /dev/pts/3 would give LCK..pts_3. It
    // must be gone after exit.
    QVERIFY(!QFile::exists("/run/lock/LCK.." + probed.Path().mid(5).replace('/', '_')));
    termios after{};
    QVERIFY(::tcgetattr(probed.Master(), &after) == 0);
    QVERIFY(SameLineSettings(after, before));
}

void TestScenario::footerNamesEveryPlaceTheToolAnswered() {
    TVirtualPort one, two, three;
    TScanTool both(one, {38400, 9600});
    TScanTool silent(two);
    TScanTool slow(three, {9600});
    const QByteArray out =
        Scenario(Line(three.Path(), "COM3") + Line(two.Path(), "COM2") + Line(one.Path(), "COM1"),
                 {&one, &two, &three});
    // Footer for two answering ports: COM1 at both rates and COM3 at 9600 only. They appear in
    // number order, with the silent COM2 left out.
    const QByteArray footer = "footer: Scan tool found on COM1 (" + one.Path().toUtf8() +
                              ") at 38400 and 9600 baud; COM3 (" + three.Path().toUtf8() +
                              ") at 9600 baud.\nlog:\n";
    QVERIFY2(out.contains(footer), out.constData());
}

QTEST_GUILESS_MAIN(TestScenario)
#include "test_scenario.moc"
