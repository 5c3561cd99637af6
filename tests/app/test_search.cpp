// End-to-end searches through the real main form, on virtual ports.

#include <QtTest>

#include "bluetoothremote.h"
#include "fakeroots.h"
#include "faketree.h"
#include "lockholder.h"
#include "namedprocess.h"
#include "paths.h"
#include "portwords.h"
#include "rig.h"
#include "scantool.h"
#include "virtualport.h"

namespace {

// The expected logs below are built by joining these pieces in the order the search writes them:
// this heading, the listed ports, a blank line, the 38400 pass, the 9600 pass, then "End of
// search.".
const QString kHeading = QStringLiteral("= Retrieving list of available COM ports: =\n");
const QString k38400 = QStringLiteral("= Attempting to connect at 38400 baud =\n");
const QString k9600 = QStringLiteral("= Attempting to connect at 9600 baud =\n");

// One port's line when nothing answered on it. For example, Nothing(3) gives "  Looking on
// COM3...nothing\n".
QString Nothing(int port) {
    return QStringLiteral("  Looking on COM%1...nothing\n").arg(port);
}

// The port's tooltip in the log, where it is named.
QString ToolTipOf(const TRig& rig, const QString& line) {
    // Looks up the hint the log gives for the line's text. The tests check only the hint's ending
    // or a part of it, so its start is left free.
    return QString::fromStdString(rig.form->reStatusLog->OnLineHint(line.toStdString()));
}

// What the footer says to try when no port was found, or none answered, on this machine.
QString Advice(bool portsFound) {
    // Passed true when ports were listed but none answered, and false when none were listed, as in
    // the brltty case at the end.
    return QString::fromStdString(NotFoundAdvice(TMachine::Linux, portsFound));
}

QString FooterOf(const TRig& rig) {
    return QString::fromStdString(rig.form->Label1->Caption());
}

}  // namespace

// Each slot builds its own virtual ports, scan tools and rig, so no state carries from one test to
// the next.
class TestSearch : public QObject {
    Q_OBJECT
private slots:
    void silentPortsGiveNothingInBothPasses();
    void deviceReceivesWakeUpAndProbeAtEachRate();
    void toolAnsweringAt9600IsFoundInTheSecondPass();
    void theReferenceShowsTheDemosLog();
    void toolAnsweringAtBothRatesIsFoundTwice();
    void footerNamesThePortByItsStableName();
    void lineAfterAFoundVerdictStartsWithTheBlackSpace();
    void lateReplyIsCreditedToNoLaterProbe();
    void missingPortGivesThreeBoxesAndNothing();
    void portHeldByAnotherProgramEndsTheRun();
    void unpluggedDeviceGivesOneReadErrorAndTheRunGoesOn();
    void bluetoothPortIsProbedOnceItsLinkIsUp();
    void bluetoothPortThatDoesNotConnectKeepsTheLogsWords();
    void portHeldByModemManagerIsNamedWithTheRemedy();
    void noPortsButAnAdapterThatBrlttyTook();
};

void TestSearch::silentPortsGiveNothingInBothPasses() {
    TVirtualPort one, three;
    TScanTool silentOne(one), silentThree(three);
    TRig rig({{one.Path(), "COM1"}, {three.Path(), "COM3"}});

    // Both silent ports are probed in each pass and get one "nothing" line each. Each pass is
    // followed by two line ends. A silent port raises no boxes.
    QCOMPARE(rig.Run(), kHeading + "   COM1\n   COM3\n\n" + k38400 + Nothing(1) + Nothing(3) +
                            "\n\n" + k9600 + Nothing(1) + Nothing(3) + "\n\nEnd of search.\n");
    QCOMPARE(rig.Boxes(), QStringList());
}

void TestSearch::deviceReceivesWakeUpAndProbeAtEachRate() {
    TVirtualPort port;
    TScanTool device(port);
    TRig rig({{port.Path(), "COM5"}});
    rig.Run();

    // Each pass sends the same wake-up and probe once, so two passes give the bytes twice. The
    // first and last rates recorded show that 38400 comes before 9600.
    QCOMPARE(device.AllReceived(), QByteArray("\rAT@1\r\rAT@1\r"));
    QList<int> rates;
    for (const TReceived& r : device.Received) rates.append(r.baud);
    QCOMPARE(rates.first(), 38400);
    QCOMPARE(rates.last(), 9600);
}

void TestSearch::toolAnsweringAt9600IsFoundInTheSecondPass() {
    TVirtualPort one, three;
    TScanTool silent(one);
    TScanTool tool(three, {9600});
    // The rig is given COM3 before COM1, yet the expected log lists and probes COM1 first. The
    // tool answers only at 9600, so COM3 is "nothing" in the first pass and found in the second.
    TRig rig({{three.Path(), "COM3"}, {one.Path(), "COM1"}});

    QCOMPARE(rig.Run(),
             kHeading + "   COM1\n   COM3\n\n" + k38400 + Nothing(1) + Nothing(3) + "\n\n" + k9600 +
                 Nothing(1) +
                 "  Looking on COM3...<red>found scan tool!</red>\n \n\nEnd of search.\n");
}

void TestSearch::theReferenceShowsTheDemosLog() {
    // The log docs/reference.md shows, of the demo's search (scripts/demo: a silent device on
    // COM1, a scan tool answering at 9600 baud on COM3), is the log such a search writes: the
    // indented block that starts with the log's heading, its blank lines among it.
    QFile reference(QStringLiteral(ORVINTO_SOURCE_DIR "/docs/reference.md"));
    QVERIFY(reference.open(QIODevice::ReadOnly));
    QStringList shown;
    bool inLog = false;
    for (const QString& line : QString::fromUtf8(reference.readAll()).split(u'\n')) {
        // The reference's log begins at the line that is the heading, without its line end,
        // indented by four spaces. Inside it, a non-empty line without that indent ends the block,
        // while blank lines are kept.
        if (!inLog && line == "    " + kHeading.trimmed()) inLog = true;
        if (inLog && !line.isEmpty() && !line.startsWith(QStringLiteral("    "))) break;
        // mid(4) strips the indent. A blank line stays an empty string, which matches the cleared
        // lines of the written log.
        if (inLog) shown.append(line.mid(4));
    }
    while (!shown.isEmpty() && shown.last().isEmpty()) shown.removeLast();
    QVERIFY2(!shown.isEmpty(), "no log in the reference");

    TVirtualPort one, three;
    TScanTool silent(one);
    TScanTool tool(three, {9600});
    TRig rig({{one.Path(), "COM1"}, {three.Path(), "COM3"}});
    // As the window shows it: the verdict's colour is no text, nor the space that ends its line.
    QStringList written =
        rig.Run().remove(QStringLiteral("<red>")).remove(QStringLiteral("</red>")).split(u'\n');
    // Lines of only whitespace, such as the single space that follows a found verdict, become
    // empty as they are in the reference.
    for (QString& line : written)
        if (line.trimmed().isEmpty()) line.clear();
    while (!written.isEmpty() && written.last().isEmpty()) written.removeLast();
    QCOMPARE(shown, written);
}

void TestSearch::toolAnsweringAtBothRatesIsFoundTwice() {
    TVirtualPort port;
    TScanTool tool(port, {38400, 9600});
    TRig rig({{port.Path(), "COM2"}});

    const QString found = QStringLiteral("  Looking on COM2...<red>found scan tool!</red>\n");
    // The verdict is written once in each pass. Each found line is followed by a line holding a
    // single space, before the pass's blank line.
    QCOMPARE(rig.Run(), kHeading + "   COM2\n\n" + k38400 + found + " \n\n" + k9600 + found +
                            " \n\nEnd of search.\n");
}

void TestSearch::footerNamesThePortByItsStableName() {
    // Two adapters as udev links them, only the second with a by-id name; the log keeps to the
    // COM names.
    TVirtualPort one, two;
    TScanTool silent(one);
    TScanTool tool(two, {9600});
    QTemporaryDir root;
    // Only ttyUSB1 is given this by-id link. The footer names both its dev path and this link,
    // while the log names only COM102.
    const QString byId = "usb-FTDI_FT232R_USB_UART_SIM00001-if00-port0";
    QVERIFY(WriteUsbTty(root.path(), "ttyUSB0", one.Path()) &&
            WriteUsbTty(root.path(), "ttyUSB1", two.Path(), byId));
    const TSystemDeviceMap devices(FakeRoots(root.path()));
    TRig rig(devices);

    // ttyUSB0 and ttyUSB1 appear in the log as COM101 and COM102.
    QCOMPARE(rig.Run(), kHeading + "   COM101\n   COM102\n\n" + k38400 + Nothing(101) +
                            Nothing(102) + "\n\n" + k9600 + Nothing(101) +
                            "  Looking on COM102...<red>found scan tool!</red>\n \n\nEnd of "
                            "search.\n");
    QCOMPARE(FooterOf(rig), QStringLiteral("Scan tool found on COM102 (%1, %2) at 9600 baud.")
                                .arg(root.filePath("dev/ttyUSB1"),
                                     root.filePath("dev/serial/by-id/" + byId)));
}

void TestSearch::lineAfterAFoundVerdictStartsWithTheBlackSpace() {
    TVirtualPort one, two;
    TScanTool tool(one, {38400});
    TScanTool silent(two);
    TRig rig({{one.Path(), "COM1"}, {two.Path(), "COM2"}});

    // After a found line, the next port's line starts with an extra space. For example, " " +
    // Nothing(2) gives "   Looking on COM2...nothing".
    QCOMPARE(rig.Run(), kHeading + "   COM1\n   COM2\n\n" + k38400 +
                            "  Looking on COM1...<red>found scan tool!</red>\n" + " " + Nothing(2) +
                            "\n\n" + k9600 + Nothing(1) + Nothing(2) + "\n\nEnd of search.\n");
}

void TestSearch::lateReplyIsCreditedToNoLaterProbe() {
    // The reply comes only once the next port's probe has sent its command: too late for its own
    // verdict, and it must not leak into that probe or the next pass.
    TVirtualPort late, next;
    TReply slow;
    slow.held = true;
    TScanTool tool(late, {38400, 9600}, slow);
    TScanTool silent(next);
    silent.OnCommand = [&tool](int baud) { tool.SendHeld(baud); };
    TRig rig({{late.Path(), "COM1"}, {next.Path(), "COM2"}});

    // The late reply earns COM1 nothing and reaches neither COM2's probe nor the second pass, so
    // every line is "nothing".
    QCOMPARE(rig.Run(), kHeading + "   COM1\n   COM2\n\n" + k38400 + Nothing(1) + Nothing(2) +
                            "\n\n" + k9600 + Nothing(1) + Nothing(2) + "\n\nEnd of search.\n");
}

void TestSearch::missingPortGivesThreeBoxesAndNothing() {
    // A path that does not exist. Each pass raises the three boxes in probe, so six boxes come in
    // all.
    TRig rig({{QStringLiteral("/dev/orvinto-no-such-device"), QStringLiteral("COM4")}});

    QCOMPARE(rig.Run(), kHeading + "   COM4\n\n" + k38400 + Nothing(4) + "\n\n" + k9600 +
                            Nothing(4) + "\n\nEnd of search.\n");
    const QStringList probe = {"box: orvinto: Unable to open. Specified COM port does not exist",
                               "box: orvinto: COM Port Closed", "box: orvinto: COM Port Closed"};
    QCOMPARE(rig.Boxes(), probe + probe);
}

void TestSearch::portHeldByAnotherProgramEndsTheRun() {
    TVirtualPort port;
    const TLockHolder holder(port.Path());
    TRig rig({{port.Path(), "COM7"}});

    // The log stops mid-line with no verdict and no 9600 pass: a port held by another program ends
    // the whole run at that port.
    QCOMPARE(rig.Run(), kHeading + "   COM7\n\n" + k38400 + "  Looking on COM7");
    QCOMPARE(rig.Boxes(), QStringList{"error: orvinto: ie_Open - device already open."});
    // The box keeps its text; the port's line tells who held it.
    const QString toolTip = ToolTipOf(rig, "  Looking on COM7");
    QVERIFY2(toolTip.endsWith(
                 QStringLiteral("held by sleep (PID %1) when last tried").arg(holder.Pid())),
             qPrintable(toolTip));
    // The footer says who holds it, and what to do.
    QCOMPARE(FooterOf(rig),
             QStringLiteral("COM7 is in use by sleep (PID %1): close it, then press Start again.")
                 .arg(holder.Pid()));
    // Start is enabled again, so the user can press it once the port is closed, as the footer
    // asks.
    QVERIFY(rig.form->btnStart->Enabled());
}

void TestSearch::unpluggedDeviceGivesOneReadErrorAndTheRunGoesOn() {
    // Reached through a link of our own, removed with the device, so that no other
    // pseudo-terminal can take its name before the second pass opens it.
    TVirtualPort port;
    TScanTool device(port);
    const QTemporaryDir dir;
    const QString link = dir.filePath("ttyUnplugged");
    QVERIFY(QFile::link(port.Path(), link));
    TRig rig({{link, "COM9"}});
    // Runs when the probe at 38400 arrives. singleShot(0) defers the link's removal and the unplug
    // to the event loop, after this callback has returned.
    device.OnCommand = [&](int) {  // mid-probe, at 38400
        QTimer::singleShot(0, &device, [&] {
            QFile::remove(link);
            device.Unplug();
        });
    };

    QCOMPARE(rig.Run(), kHeading + "   COM9\n\n" + k38400 + Nothing(9) + "\n\n" + k9600 +
                            Nothing(9) + "\n\nEnd of search.\n");
    // The 38400 probe loses its device and gives a single read error. The 9600 pass then finds no
    // link at that path and raises the same three boxes as a missing port.
    QCOMPARE(rig.Boxes(),
             (QStringList{"error: Application Error: Device read error",
                          "box: orvinto: Unable to open. Specified COM port does not exist",
                          "box: orvinto: COM Port Closed", "box: orvinto: COM Port Closed"}));
    // The run leaves the port closed after the device has gone.
    QVERIFY(!rig.form->ApdComPort->Open());
}

void TestSearch::bluetoothPortIsProbedOnceItsLinkIsUp() {
    TVirtualPort port;
    TScanTool tool(port, {38400, 9600});
    TRig rig({{port.Path(), "COM301"}});
    rig.map.AddIdentity(BluetoothRemote(port.Path()));
    int asked = 0;
    QStringList footer;  // while the link comes up
    rig.map.Link = [&](const QString&) {
        footer.append(FooterOf(rig));
        // The link is Up on every fourth call and Connecting on the others: calls 1 to 3 and 5 to
        // 7 say Connecting, calls 4 and 8 say Up. That is four asks per pass.
        return ++asked % 4 == 0 ? TLinkState::Up : TLinkState::Connecting;  // at the 3rd tick
    };

    const QString found = QStringLiteral("  Looking on COM301...<red>found scan tool!</red>\n");
    QCOMPARE(rig.Run(), kHeading + "   COM301\n\n" + k38400 + found + " \n\n" + k9600 + found +
                            " \n\nEnd of search.\n");
    // Two passes of four asks each make eight. The footer read "Connecting to OBDII…" at each ask,
    // including the ones that returned Up.
    QCOMPARE(asked, 8);
    QCOMPARE(footer, QStringList(8, QStringLiteral("Connecting to OBDII…")));
    // The tool got the wake-up and probe once per pass, so nothing was sent to it while the link
    // was connecting.
    QCOMPARE(tool.AllReceived(), QByteArray("\rAT@1\r\rAT@1\r"));
    QCOMPARE(FooterOf(rig),
             QStringLiteral("Scan tool found on COM301 (%1) at 38400 and 9600 baud.").arg(port.Path()));
    QVERIFY2(ToolTipOf(rig, "  Looking on COM301")
                 .endsWith("Bluetooth: OBDII, 00:1D:A5:68:98:8B, channel 1"),
             qPrintable(ToolTipOf(rig, "  Looking on COM301")));
}

void TestSearch::bluetoothPortThatDoesNotConnectKeepsTheLogsWords() {
    TVirtualPort port, next;
    TScanTool device(port, {38400, 9600}), silent(next);
    TRig rig({{port.Path(), "COM301"}, {next.Path(), "COM401"}}, std::chrono::milliseconds(5));
    rig.map.AddIdentity(BluetoothRemote(port.Path()));
    // The link never comes up, so COM301 is never written to. The search still goes on to COM401
    // in both passes, and no boxes are raised.
    rig.map.Link = [](const QString&) { return TLinkState::Connecting; };

    QCOMPARE(rig.Run(), kHeading + "   COM301\n   COM401\n\n" + k38400 + Nothing(301) +
                            Nothing(401) + "\n\n" + k9600 + Nothing(301) + Nothing(401) +
                            "\n\nEnd of search.\n");
    QCOMPARE(rig.Boxes(), QStringList());
    QVERIFY(device.Received.isEmpty());
    QCOMPARE(silent.AllReceived(), QByteArray("\rAT@1\r\rAT@1\r"));
    const QString remedy = "check that it is switched on, paired with this computer and in range";
    // The Bluetooth remedy comes after the no-answer sentence and before the general advice for a
    // machine with ports.
    QCOMPARE(FooterOf(rig), "No scan tool answered on any port. OBDII did not connect: " + remedy +
                                ". " + Advice(true));
    QVERIFY2(ToolTipOf(rig, "  Looking on COM301")
                 .endsWith("did not connect when last tried: " + remedy),
             qPrintable(ToolTipOf(rig, "  Looking on COM301")));
    // Only the port that did not connect carries the remedy in its tooltip.
    QVERIFY(!ToolTipOf(rig, "  Looking on COM401").contains("did not connect"));
}

void TestSearch::portHeldByModemManagerIsNamedWithTheRemedy() {
    TVirtualPort port;
    const TNamedProcess modemManager("ModemManager", port.Path());
    TRig rig({{port.Path(), "COM101"}});
    TPortIdentity ch340;
    ch340.Device = StdString(port.Path());
    ch340.VidPid = "1a86:7523";
    rig.map.AddIdentity(ch340);

    // As with any holder, the run ends mid-line at the held port with the same box. Only the
    // footer and tooltip differ, because the holder is named ModemManager.
    QCOMPARE(rig.Run(), kHeading + "   COM101\n\n" + k38400 + "  Looking on COM101");
    QCOMPARE(rig.Boxes(), QStringList{"error: orvinto: ie_Open - device already open."});
    const QString held = QStringLiteral(
                             "COM101 is in use by ModemManager (PID %1): ModemManager "
                             "probes serial ports for modems: stop it")
                             .arg(modemManager.Pid());
    QVERIFY2(FooterOf(rig).startsWith(held), qPrintable(FooterOf(rig)));
    // The tooltip carries the udev setting that makes ModemManager leave the port alone, beyond
    // the footer's shorter advice.
    QVERIFY2(ToolTipOf(rig, "  Looking on COM101").contains("ENV{ID_MM_DEVICE_IGNORE}=\"1\""),
             qPrintable(ToolTipOf(rig, "  Looking on COM101")));
}

void TestSearch::noPortsButAnAdapterThatBrlttyTook() {
    TRig rig;
    // No ports, only two entries that were not probed: an adapter that brltty (PID 4321) has
    // taken, and a console at /dev/ttyS0.
    rig.map.NotProbedPorts = {
        {TNotProbed::TKind::TakenByBrltty, {}, "1a86:7523", "USB Serial", 4321},
        {TNotProbed::TKind::Console, "/dev/ttyS0", {}, {}, {}}};

    // With no ports, the log ends after the heading with one error line, and neither pass is
    // written.
    QCOMPARE(rig.Run(), kHeading + " Error: couldn't find any COM ports\n");
    // The footer is compared whole. It explains the brltty adapter and says nothing of the console
    // entry.
    QCOMPARE(FooterOf(rig),
             "No COM ports to search. brltty (PID 4321), the braille display service, has taken "
             "the USB serial adapter 1a86:7523 (USB Serial), so it has no serial port. If you use "
             "no braille display, remove brltty (sudo apt remove brltty), then unplug the adapter "
             "and plug it in again. " +
                 Advice(false));
}

// The .moc include is needed because TestSearch, with Q_OBJECT, is declared in this .cpp and not
// in a header.
QTEST_MAIN(TestSearch)
#include "test_search.moc"
