// The headless scenario runner's output, byte for byte: acceptance checks read it.

#include <QtTest>

#include "scantool.h"
#include "virtualport.h"

namespace {

// Section headings exactly as the runner prints them in its log section.
const QByteArray kHeading = "= Retrieving list of available COM ports: =\n";
const QByteArray k38400 = "= Attempting to connect at 38400 baud =\n";
const QByteArray k9600 = "= Attempting to connect at 9600 baud =\n";

// Runs orvinto-scenario on a map file made of `map`, serving the virtual ports meanwhile.
QByteArray Scenario(const QByteArray& map) {
    // On failure, a short marker is returned instead of output, so a QCOMPARE against expected
    // output shows the cause.
    QTemporaryFile file;
    if (!file.open()) return "cannot write the map";
    file.write(map);
    file.close();
    QProcess runner;
    // Keeps the runner's standard error out of the standard output that the tests compare byte for
    // byte.
    runner.setProcessChannelMode(QProcess::SeparateChannels);
    runner.start(QStringLiteral(ORVINTO_SCENARIO), {file.fileName()});
    // QTest::qWaitFor keeps processing this process's events while it polls. That lets the virtual
    // ports and scan tools living here answer the runner, which a blocking wait would stall.
    if (!QTest::qWaitFor([&] { return runner.state() == QProcess::NotRunning; }, 60000))
        return "timed out";
    // A crash or a nonzero exit code yields "failed" rather than partial output.
    if (runner.exitStatus() != QProcess::NormalExit || runner.exitCode() != 0) return "failed";
    return runner.readAllStandardOutput();
}

// One map line: device path, a TAB, the port name, and a newline.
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
    void footerNamesEveryPlaceTheToolAnswered();
};

void TestScenario::listingEndsEarly() {
    // A map holding only an empty line lists no ports. The output is the title, the no-ports
    // footer, and a log holding only the heading and the error.
    QCOMPARE(Scenario("\n"), "title: " + QByteArray(ORVINTO_TITLE) +
                                 "\nfooter: No COM ports to search.\nlog:\n" + kHeading +
                                 " Error: couldn't find any COM ports\n");
    // CNCA0 stops the listing. Since the output ends with the heading, no port name from this map
    // reaches the log.
    const QByteArray out = Scenario("/dev/a\tCOM1\n/dev/b\tCNCA0\n\n/dev/c\tCOM2\n");
    QVERIFY(
        out.endsWith("error: orvinto: 'A0' is not a valid integer value.\n"
                     "footer: The search stopped before its end.\nlog:\n" +
                     kHeading));
}

void TestScenario::listsPortsInNumericOrder() {
    TVirtualPort one, two, ten;
    TScanTool silentOne(one), silentTwo(two), silentTen(ten);
    // The map gives COM1, COM10, COM2, but the log lists COM1, COM2, COM10. That is numeric order;
    // text order would place COM10 before COM2.
    const QByteArray out =
        Scenario(Line(one.Path(), "COM1") + Line(ten.Path(), "COM10") + Line(two.Path(), "COM2"));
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
    const QByteArray out = Scenario(Line(three.Path(), "COM3") + Line(one.Path(), "COM1"));
    // The whole output for two silent ports: each rate in turn, 38400 then 9600, with both ports
    // looked at in number order, and a footer saying nothing answered.
    QCOMPARE(out, "title: " + QByteArray(ORVINTO_TITLE) +
                      "\nfooter: No scan tool answered on any port.\nlog:\n" + kHeading +
                      "   COM1\n   COM3\n\n" + k38400 + nothing1 + nothing3 + "\n\n" + k9600 +
                      nothing1 + nothing3 + "\n\nEnd of search.\n");
}

void TestScenario::toolAt9600AndAMissingPort() {
    TVirtualPort port;
    // The tool answers only at 9600 with this reply text, under the chunk and gapMs settings
    // below. The found verdict at 9600 shows that the search still recognises it.
    TReply chunked;
    chunked.text = "\r\n?\r\nmarLOVentics\r\n>";
    chunked.chunk = 3;
    chunked.gapMs = 10;
    TScanTool tool(port, {9600}, chunked);
    const QByteArray out =
        Scenario(Line(port.Path(), "COM10") + Line("/dev/orvinto-no-such-device", "COM2"));
    // The missing device gives these three boxes. The same block appears twice in the expected
    // output, once for each of the two rates.
    const QByteArray boxes =
        "box: orvinto: Unable to open. Specified COM port does not exist\n"
        "box: orvinto: COM Port Closed\n"
        "box: orvinto: COM Port Closed\n";
    // COM2 is listed before COM10 even though the map names COM10 first. Only COM10 at 9600 is
    // found, and the footer gives its device path.
    QCOMPARE(out, "title: " + QByteArray(ORVINTO_TITLE) + "\n" + boxes + boxes +
                      "footer: Scan tool on COM10 (" + port.Path().toUtf8() +
                      ") at 9600 baud.\nlog:\n" + kHeading + "   COM2\n   COM10\n\n" + k38400 +
                      "  Looking on COM2...nothing\n  Looking on COM10...nothing\n\n\n" + k9600 +
                      "  Looking on COM2...nothing\n"
                      "  Looking on COM10...<red>found scan tool!</red>\n \n\nEnd of search.\n");
}

void TestScenario::footerNamesEveryPlaceTheToolAnswered() {
    TVirtualPort one, two, three;
    TScanTool both(one, {38400, 9600});
    TScanTool silent(two);
    TScanTool slow(three, {9600});
    const QByteArray out =
        Scenario(Line(three.Path(), "COM3") + Line(two.Path(), "COM2") + Line(one.Path(), "COM1"));
    // The footer names each answering port with every rate it answered at, joined by "and", and
    // separates ports with "; ". It goes in numeric order although the map lists COM3 first, and
    // leaves out the silent COM2.
    const QByteArray footer = "footer: Scan tool on COM1 (" + one.Path().toUtf8() +
                              ") at 38400 and 9600 baud; COM3 (" + three.Path().toUtf8() +
                              ") at 9600 baud.\nlog:\n";
    QVERIFY2(out.contains(footer), out.constData());
}

QTEST_GUILESS_MAIN(TestScenario)
#include "test_scenario.moc"
