// The terminal commands through the real code: the program's own entry for what needs no port,
// and the same command line on a device map of virtual ports for the searches.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <QtTest>

#include "apdcomport.h"
#include "application.h"
#include "bluetoothremote.h"
#include "buses.h"
#include "commandline.h"
#include "devicemap.h"
#include "fakeroots.h"
#include "faketree.h"
#include "lockfiles.h"
#include "lockholder.h"
#include "namedprocess.h"
#include "paths.h"
#include "portlisting.h"
#include "portwords.h"
#include "qtmessageloop.h"
#include "quitsignals.h"
#include "recordedboxes.h"
#include "scantool.h"
#include "searchreport.h"
#include "virtualport.h"

namespace {

// The built program's path, from the build's ORVINTO_PROGRAM definition: run as a child process by
// some tests and passed as argv[0] to the in-process command line by the others.
const QString kProgram = QStringLiteral(ORVINTO_PROGRAM);

// The command line run in this process on ports of the test's own.
struct TCli {
    // The values become the static device map; with none, the command line sees a machine with no
    // serial ports.
    explicit TCli(QList<TDeviceValue> values = {}) : map(std::move(values)) {}

    // Each run starts with empty out and err, so a test reading them sees only the last command's
    // output; the terminal lives only for this call, so Waited is copied out before it goes.
    int Run(const QStringList& arguments) {
        out.clear();
        err.clear();
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        TTerminal terminal{application, *ports, outStream, errStream, tick};
        terminal.OnWaiting = onWaiting;
        // utf8 false makes the terminal keep to plain ASCII, as the waiting line's three dots in
        // place of an ellipsis show.
        terminal.Utf8 = utf8;
        // argv[0] is kProgram, as the real entry receives it.
        const int status = RunTerminalCommand(QStringList{kProgram} + arguments, terminal);
        waited = terminal.Waited;
        return status;
    }

    // Appends --json and parses stdout; output that is not a JSON object yields an empty object,
    // so a failing command shows as missing keys.
    QJsonObject Json(const QStringList& arguments, int* status = nullptr) {
        const int s = Run(arguments + QStringList{"--json"});
        if (status) *status = s;
        return QJsonDocument::fromJson(out.toUtf8()).object();
    }

    // Declared before application, since members are built in declaration order and application is
    // built from boxes and loop.
    TRecordedBoxes boxes;
    TQtMessageLoop loop;
    TApplication application{loop, boxes, kProgram.toStdString()};
    TStaticDeviceMap map;
    // Tests with a fake tree point this at their own TSystemDeviceMap, which must outlive every
    // Run.
    const TDeviceMap* ports = &map;  // or a map the test brings
    // Tests shorten the tick to 5 ms where a wait that never succeeds would otherwise take its
    // full length, and lengthen it where a wait that went on must show.
    std::chrono::milliseconds tick = TTickWait::kTick;
    bool utf8 = true;  // the terminal's charset
    QString out, err;
    std::chrono::steady_clock::duration waited{};  // by the last search
    std::function<void()> onWaiting;                // as --wait starts waiting
};

// Whether process `pid` has a handler of its own for `signal`.
bool Catches(qint64 pid, int signal) {
    // The kernel's per-process status file: SigCgt is a hex mask of caught signals, bit signal-1
    // for each, so SIGTERM (15) is bit 14.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    // A process that has already ended has no status file, and counts as catching nothing.
    if (!status.open(QIODevice::ReadOnly)) return false;
    // readLine returns an empty array at end of file, which ends the loop.
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("SigCgt:"))
            return ((line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1) != 0;
    return false;
}

// Whether another program may take `device` now: nobody has its flock or its exclusive flag.
bool FreeToOpen(const QString& device) {
    // O_NONBLOCK keeps the open from waiting on modem lines, and O_NOCTTY keeps the tty from
    // becoming this process's controlling terminal.
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    // Starts at 1 so that a failed ioctl leaves the port counted as taken.
    int exclusive = 1;
    // Free needs all three: the open succeeded, the TIOCEXCL flag is clear, and a non-blocking
    // exclusive flock is granted.
    const bool free = fd >= 0 && ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive == 0 &&
                      ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    // Closing releases the flock just taken, so the check leaves the port as it found it.
    if (fd >= 0) ::close(fd);
    return free;
}

// "COM3@9600=found" for each probe of a JSON report, in its order.
QStringList Verdicts(const QJsonObject& report) {
    // Probes keep the report's order, so comparing these lists checks the order of the search as
    // well as its verdicts.
    QStringList verdicts;
    for (const QJsonValue& probe : report["probes"].toArray())
        verdicts.append(QStringLiteral("%1@%2=%3")
                            .arg(probe["port"].toString())
                            .arg(probe["rate"].toInt())
                            .arg(probe["verdict"].toString()));
    return verdicts;
}

}  // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void programAnswersWithoutADisplay_data();
    void programAnswersWithoutADisplay();
    void outputThatCannotBeWrittenIsAnError_data();
    void outputThatCannotBeWrittenIsAnError();
    void searchReportThatCannotBeWrittenIsAnError();
    void windowOptionsAskForNoTerminalCommand_data();
    void windowOptionsAskForNoTerminalCommand();
    void windowOptionsOpenTheWindow();
    void usageErrors_data();
    void usageErrors();
    void listShowsThePortsInTheWindowsOrder();
    void controlCharactersFromTheMachineShownEscaped();
    void listNamesWhoHoldsAPort_data();
    void listNamesWhoHoldsAPort();
    void listNamesThePortUnderWine();
    void listSetsTheConsoleAside_data();
    void listSetsTheConsoleAside();
    void aFakeTreesPortIsLockedInTheTreesLockDirectory();
    void listNamesTheBluetoothRemote_data();
    void listNamesTheBluetoothRemote();
    void theProgramListsABluetoothPortWhenTheBusIsSilent_data();
    void theProgramListsABluetoothPortWhenTheBusIsSilent();
    void interferersAreNamedAndAPassiveWatcherIsNoHolder();
    void bluetoothPortThatDoesNotConnectIsNotProbed();
    void bluetoothLinksComeUpTogether();
    void aPortOpenedWhileLinksComeUpIsNotWrittenTo();
    void aNameThatIsNotUtf8IsListedAndProbed();
    void noAnswerWhenThePortsCannotBeLookedFor_data();
    void noAnswerWhenThePortsCannotBeLookedFor();
    void toolAt9600AmongSilentPortsInLines();
    void toolAt9600AmongSilentPortsInJson();
    void heldPortIsReportedAndTheSearchGoesOn();
    void narrowing_data();
    void narrowing();
    void rates_data();
    void rates();
    void toolAnsweringOnlyAt115200IsFoundWhenAskedFor();
    void foundPortIsNamedByItsStableName_data();
    void foundPortIsNamedByItsStableName();
    void aLockUnderAnyNameThePortGoesByKeepsTheSearchOff_data();
    void aLockUnderAnyNameThePortGoesByKeepsTheSearchOff();
    void summarySaysWhatWasCovered_data();
    void summarySaysWhatWasCovered();
    void exitStatuses_data();
    void exitStatuses();
    void sameVerdictsOneAtATime();
    void ctrlCEndsTheSearchWithEveryPortClosed();
    void adviceAfterNoPortOrNoAnswer_data();
    void adviceAfterNoPortOrNoAnswer();
    void waitProbesAPortPluggedInAfterTheSearch_data();
    void waitProbesAPortPluggedInAfterTheSearch();
    void waitProbesAHeldPortOnceItIsFree_data();
    void waitProbesAHeldPortOnceItIsFree();
    void aSignalIsHonouredAtOnce_data();
    void aSignalIsHonouredAtOnce();
    void closedStandardDescriptors();
};

// errStart is a prefix of stderr; an empty one demands that nothing at all is written there.
void TestCommandLine::programAnswersWithoutADisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("errStart");
    QTest::newRow("version") << QStringList{"--version"} << 0
                             << QStringLiteral("orvinto " ORVINTO_FILE_VERSION "\n") << QString();
    QTest::newRow("short version")
        << QStringList{"-v"} << 0 << QStringLiteral("orvinto " ORVINTO_FILE_VERSION "\n")
        << QString();
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 2 << QString()
                                    << "orvinto: unknown option 'frobnicate'\nUsage: orvinto\n";
    // Qt's window options, before and after the command, are passed over rather than refused, and
    // do not turn the run into a window.
    QTest::newRow("version, Qt's window options left alone")
        << QStringList{"-platform", "xcb", "--version", "-style=Fusion"} << 0
        << QStringLiteral("orvinto " ORVINTO_FILE_VERSION "\n") << QString();
    // A usage error gives status 2 and writes only to stderr.
    QTest::newRow("bad rate") << QStringList{"--search", "--rate", "19201"} << 2 << QString()
                              << "orvinto: bad rate '19201': not a standard baud rate, such as 9600, 38400 or 115200 (orvinto --help lists them)\nUsage: orvinto\n";
}

void TestCommandLine::programAnswersWithoutADisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, errStart);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A window would need this platform, and there is no display for it.
    env.remove("DISPLAY");
    // With no display and the xcb platform forced, a run that tried to open a window would fail,
    // so the expected status shows each command was answered on the terminal alone.
    env.remove("WAYLAND_DISPLAY");
    env.insert("QT_QPA_PLATFORM", "xcb");
    program.setProcessEnvironment(env);
    program.start(kProgram, arguments);
    // Ten seconds bounds a hang, such as a program stuck waiting for a display.
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), out);
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(err.startsWith(errStart), qPrintable(err));
    if (errStart.isEmpty()) QCOMPARE(err, QString());
}

void TestCommandLine::outputThatCannotBeWrittenIsAnError_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("stdoutIs");
    QTest::addColumn<QString>("error");
    // Status 4 and this one line on stderr, whatever the command.
    const QString full = "orvinto: write error: No space left on device\n";
    QTest::newRow("version, full disk") << QStringList{"--version"} << "/dev/full" << full;
    QTest::newRow("help, full disk") << QStringList{"--help"} << "/dev/full" << full;
    // Listing opens no device: safe with the machine's own ports.
    QTest::newRow("list, full disk") << QStringList{"--list"} << "/dev/full" << full;
    QTest::newRow("list as JSON, full disk")
        << QStringList{"--list", "--json"} << "/dev/full" << full;
    // stdout closed outright rather than failing on write: the error is then a bad descriptor.
    QTest::newRow("version, closed") << QStringList{"--version"} << "closed"
                                     << "orvinto: write error: Bad file descriptor\n";
}

void TestCommandLine::outputThatCannotBeWrittenIsAnError() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, stdoutIs);
    QFETCH(QString, error);
    QProcess program;
    if (stdoutIs == "closed") {
        // The shell closes its stdout with >&- and execs the program; $0 is kProgram and $@ the
        // arguments.
        program.start("sh", QStringList{"-c", "exec \"$0\" \"$@\" >&-", kProgram} + arguments);
    } else {
        // Every write to /dev/full fails with ENOSPC.
        program.setStandardOutputFile(stdoutIs);
        program.start(kProgram, arguments);
    }
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 4);  // a status no other outcome has
    QCOMPARE(QString::fromUtf8(program.readAllStandardError()), error);
}

void TestCommandLine::searchReportThatCannotBeWrittenIsAnError() {
    // Even a scan tool found is no success when nobody can read where.
    TVirtualPort port;
    // The tool answers at 9600, so the search itself succeeds.
    TScanTool tool(port, {9600});
    TCli cli({{port.Path(), "COM1"}});
    // The report goes to /dev/full, while err is kept in memory to read the complaint.
    QFile full("/dev/full");
    QVERIFY(full.open(QIODevice::WriteOnly));
    QTextStream out(&full);
    QString err;
    QTextStream errStream(&err);
    TTerminal terminal{cli.application, cli.map, out, errStream};

    // Status 4 even though a tool was found: the failed write outranks the found status 0.
    QCOMPARE(RunTerminalCommand({kProgram, "--search", "--rate", "9600", "--json"}, terminal), 4);
    QCOMPARE(err, "orvinto: write error: No space left on device\n");
    QCOMPARE(tool.AllReceived(), QByteArray("\rAT@1\r"));  // the search itself went on
}

void TestCommandLine::windowOptionsAskForNoTerminalCommand_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("terminal");
    // No arguments at all means the window.
    QTest::newRow("none") << QStringList{} << false;
    QTest::newRow("platform") << QStringList{"-platform", "xcb"} << false;
    // Qt's options take one or two dashes, and take their value as the next argument or after '='.
    QTest::newRow("two dashes, style and display")
        << QStringList{"--platform", "offscreen", "-style", "Fusion", "-display", ":0"} << false;
    QTest::newRow("joined value and a flag") << QStringList{"-style=Fusion", "-reverse"} << false;
    // -platform with no value still asks for no command: Qt, not the program, deals with it.
    QTest::newRow("value missing, as Qt takes it") << QStringList{"-platform"} << false;
    QTest::newRow("a command") << QStringList{"--list"} << true;
    // One command among window options is enough to make a terminal run; -s stands for --search
    // here, as the usage rows also show.
    QTest::newRow("a command among them")
        << QStringList{"-platform", "xcb", "-s", "-style", "Fusion"} << true;
    // An unknown option is a terminal run, so that its usage error is printed instead of a window
    // opening.
    QTest::newRow("an unknown option") << QStringList{"-x"} << true;
    // A window option's value without the option is just an argument, and so a terminal run.
    QTest::newRow("a window option's value alone") << QStringList{"xcb"} << true;
}

void TestCommandLine::windowOptionsAskForNoTerminalCommand() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, terminal);
    // Builds a real argc and argv: the byte arrays in bytes hold the text for as long as argv
    // points into them.
    std::vector<QByteArray> bytes{"orvinto"};
    for (const QString& argument : arguments) bytes.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : bytes) argv.push_back(argument.data());
    QCOMPARE(AsksForTerminalCommand(int(argv.size()), argv.data()), terminal);
}

void TestCommandLine::windowOptionsOpenTheWindow() {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With QT_QPA_PLATFORM gone from the environment, the -platform argument is what picks the
    // offscreen platform.
    env.remove("QT_QPA_PLATFORM");
    program.setProcessEnvironment(env);
    program.start(kProgram, {"-platform", "offscreen", "-style", "Fusion"});
    QVERIFY(program.waitForStarted());
    // Up, with its window's quit signals set, rather than ended with a usage error.
    QTRY_VERIFY_WITH_TIMEOUT(
        program.state() != QProcess::Running || Catches(program.processId(), SIGTERM), 60000);
    // The poll above stops when the program ends or installs its own SIGTERM handler; only the
    // second, with the program still running, means the window came up.
    QCOMPARE(program.state(), QProcess::Running);
    // terminate sends SIGTERM, which the window's handler turns into the exit checked below.
    program.terminate();
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 128 + SIGTERM);  // the window's end on a signal
    const QByteArray err = program.readAllStandardError();
    QVERIFY2(!err.contains("orvinto:"), err.constData());  // no usage error
}

void TestCommandLine::usageErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown option") << QStringList{"--search", "-x"} << "unknown option 'x'";
    QTest::newRow("unknown option among Qt's window options")
        << QStringList{"-style", "Fusion", "-x"} << "unknown option 'x'";
    QTest::newRow("rate without value")
        << QStringList{"--search", "--rate"} << "missing value after '--rate'";
    QTest::newRow("rate not a number")
        << QStringList{"-s", "-r", "fast"} << "bad rate 'fast': not a standard baud rate, such as 9600, 38400 or 115200 (orvinto --help lists them)";
    QTest::newRow("list and search")
        << QStringList{"--list", "--search"} << "--list and --search do not go together";
    // Options that shape a search are refused with the command they do not belong to.
    QTest::newRow("port with list")
        << QStringList{"--list", "--port", "COM1"} << "--port goes only with --search";
    QTest::newRow("rate alone") << QStringList{"--rate", "9600"}
                                << "--rate goes only with --search";
    QTest::newRow("one at a time with list")
        << QStringList{"-l", "--one-at-a-time"} << "--one-at-a-time goes only with --search";
    QTest::newRow("json alone") << QStringList{"--json"}
                                << "--json goes only with --list or --search";
    QTest::newRow("argument") << QStringList{"--search", "COM1"} << "unexpected argument 'COM1'";
    // --port takes only a listed port: COM2 is not in this test's map, nor is a device path absent
    // from it.
    QTest::newRow("unknown port") << QStringList{"--search", "--port", "COM2"}
                                  << "unknown port 'COM2' (orvinto --list shows the ports)";
    QTest::newRow("unknown device") << QStringList{"--search", "-p", "/dev/orvinto-none"}
                                    << "unknown port '/dev/orvinto-none' (orvinto --list shows "
                                       "the ports)";
}

void TestCommandLine::usageErrors() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    TVirtualPort port;
    // A device on COM1 records anything sent, so the last check proves no usage error reaches a
    // probe.
    TScanTool device(port);
    TCli cli({{port.Path(), "COM1"}});

    // Status 2, nothing on stdout, and stderr's first two lines are the error and the usage line.
    QCOMPARE(cli.Run(arguments), 2);
    QCOMPARE(cli.out, QString());
    const QStringList lines = cli.err.split(u'\n');
    QCOMPARE(lines.first(), "orvinto: " + error);
    QCOMPARE(lines.value(1), "Usage: orvinto");
    QVERIFY(device.Received.isEmpty());
}

void TestCommandLine::listShowsThePortsInTheWindowsOrder() {
    TVirtualPort one, two;
    TScanTool first(one), second(two);
    // The map gives COM12 first; the listing sorts by COM number, so COM3 comes before COM12,
    // where text order would put COM12 first.
    TCli cli({{two.Path(), "COM12"}, {one.Path(), "COM3"}});

    QCOMPARE(cli.Run({"--list"}), 0);
    QCOMPARE(cli.out,
             QStringLiteral("COM3 %1: free\nCOM12 %2: free\n").arg(one.Path(), two.Path()));

    const QJsonObject report = cli.Json({"--list"});
    const QJsonArray ports = report["ports"].toArray();
    QCOMPARE(ports.size(), 2);
    // Every field is present in JSON: text the machine did not give is an empty string, and a
    // missing number or holder is null.
    QCOMPARE(ports[0].toObject(), (QJsonObject{{"port", "COM3"},
                                               {"device", one.Path()},
                                               {"stableName", ""},
                                               {"description", ""},
                                               {"manufacturer", ""},
                                               {"vidPid", ""},
                                               {"serialNumber", ""},
                                               {"state", "free"},
                                               {"reason", ""},
                                               {"holderPid", QJsonValue()},
                                               {"holderProgram", QJsonValue()},
                                               {"bluetoothAddress", ""},
                                               {"bluetoothChannel", QJsonValue()},
                                               {"bluetoothName", ""},
                                               {"winePort", ""}}));
    QCOMPARE(ports[1]["port"], QJsonValue("COM12"));
    // notProbed is an empty array when nothing is set aside, not an absent key.
    QCOMPARE(report["notProbed"], QJsonValue(QJsonArray()));
    // Listing speaks to no device.
    QVERIFY(first.Received.isEmpty() && second.Received.isEmpty());
}

void TestCommandLine::controlCharactersFromTheMachineShownEscaped() {
    // A USB adapter whose product string would print a line of its own and hide the rest, on a
    // tty whose name would turn the text around it inverse: sysfs and /dev as the kernel lays
    // them out, in trees of the test's own.
    TVirtualPort port;
    TScanTool silent(port);
    QTemporaryDir root;
    const QDir sys(root.filePath("sys"));
    // A tty name holding an escape sequence, and below it a product string holding a newline, a
    // forged list line and another escape.
    const QString tty = QStringLiteral("ttyUSB\x1b[7m0");
    const QString usb = "devices/pci0000:00/usb1/1-2";
    const QByteArray product = "Adapter\nCOM999 /dev/ttyFAKE: free\x1b[8m";
    // The USB device directory holds the interface, which holds the tty; class/tty gets the tty's
    // own directory, as sysfs lays it out.
    QVERIFY(sys.mkpath(usb + "/1-2:1.0/" + tty) && sys.mkpath("class/tty/" + tty));
    // idVendor, idProduct and product are files of the USB device, two levels above the tty.
    for (const auto& [name, value] :
         {std::pair{"idVendor", QByteArray("0403")}, std::pair{"idProduct", QByteArray("6001")},
          std::pair{"product", product}}) {
        QFile file(sys.filePath(usb + '/' + name));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(value) == value.size());
    }
    // class/tty/<tty>/device links to the tty's directory under the interface, from which the USB
    // attributes are two levels up.
    QVERIFY(QFile::link(sys.filePath(usb + "/1-2:1.0/" + tty),
                        sys.filePath("class/tty/" + tty + "/device")));
    QVERIFY(QDir(root.path()).mkpath("dev/serial/by-id") && QDir(root.path()).mkpath("proc"));
    TSystemRoots roots = FakeRoots(root.path());
    // The other roots stay as FakeRoots made them; only Sysfs is replaced with the tree's sys
    // directory.
    roots.Sysfs = sys.path();
    const QString device = roots.Dev + '/' + tty;
    const QString stableName = roots.Dev + "/serial/by-id/usb-Adapter-if00-port0";
    // The device node is a link to the virtual port, and the by-id name a relative link two levels
    // up to it, as udev makes them.
    QVERIFY(QFile::link(port.Path(), device) && QFile::link("../../" + tty, stableName));
    const TSystemDeviceMap map(roots);
    // The COM name is the one the map assigned, read back rather than fixed here.
    const QString com = map.Values().value(0).Data;
    // Text output shows each ESC byte as \x1b, so device names in the expected lines take the same
    // form.
    const QString shownDevice = QString(device).replace("\x1b", "\\x1b");
    TCli cli;
    cli.ports = &map;

    QCOMPARE(cli.Run({"--list"}), 0);
    // Newline and escape in the description come out as \n and \x1b, which keeps the whole port on
    // its own lines.
    QCOMPARE(cli.out,
             QStringLiteral("%1 %2: free\n"
                            "    stable name: %3\n"
                            "    description: Adapter\\nCOM999 /dev/ttyFAKE: free\\x1b[8m\n"
                            "    VID:PID: 0403:6001\n")
                 .arg(com, shownDevice, stableName));
    // Status 1: the one port was probed and gave nothing.
    QCOMPARE(cli.Run({"--search", "--rate", "9600"}), 1);
    QCOMPARE(cli.out, QStringLiteral("%1 (%2) at 9600 baud: nothing\n"
                                     "No scan tool found on 1 port at 9600 baud.\n%3\n")
                          .arg(com, shownDevice,
                               QString::fromStdString(NotFoundAdvice(TMachine::Linux, true))));
    // JSON has escapes of its own, and holds the text as it is.
    const QJsonObject listed = cli.Json({"--list"})["ports"][0].toObject();
    QCOMPARE(listed["description"].toString(), QString::fromUtf8(product));
    QCOMPARE(listed["device"].toString(), device);
}

// The two ways another program can hold a port: a lock file naming its PID, or an open descriptor
// with no lock.
void TestCommandLine::listNamesWhoHoldsAPort_data() {
    QTest::addColumn<bool>("lockFile");
    QTest::newRow("by its lock file") << true;
    QTest::newRow("by an open descriptor alone") << false;
}

void TestCommandLine::listNamesWhoHoldsAPort() {
    QFETCH(bool, lockFile);
    TVirtualPort port, free;
    std::unique_ptr<TLockHolder> locked;
    QProcess terminal;
    if (lockFile) {
        locked = std::make_unique<TLockHolder>(port.Path());
    } else {
        // sleep's stdin is the port, so it keeps the device open for a minute without any lock
        // file.
        terminal.setStandardInputFile(port.Path());
        terminal.start("sleep", {"60"});
        QVERIFY(terminal.waitForStarted());
    }
    const qint64 pid = lockFile ? locked->Pid() : terminal.processId();
    TCli cli({{port.Path(), "COM7"}, {free.Path(), "COM8"}});

    const QJsonArray ports = cli.Json({"--list"})["ports"].toArray();
    // COM7 is the held port; the listing puts it first by number.
    QCOMPARE(ports[0]["state"], QJsonValue("held"));
    QCOMPARE(ports[0]["holderPid"], QJsonValue(pid));
    QVERIFY(ports[0]["reason"].toString().startsWith("held by "));
    QCOMPARE(ports[1]["state"], QJsonValue("free"));
    QCOMPARE(cli.Run({"--list"}), 0);
    QVERIFY2(cli.out.startsWith(QStringLiteral("COM7 %1: held by ").arg(port.Path())),
             qPrintable(cli.out));
    // Both holders run sleep, so the program named is the same in both rows.
    QCOMPARE(ports[0]["holderProgram"], QJsonValue("sleep"));
    if (!lockFile) {
        // Only the open-descriptor holder is a child this test must stop here.
        terminal.kill();
        terminal.waitForFinished();
    }
}

void TestCommandLine::listNamesThePortUnderWine() {
    // A USB adapter after the serial core's 32 nodes, none of which has a UART: the only port
    // listed, it is COM33 to Wine.
    TVirtualPort port;
    const QTemporaryDir root;
    TSystemRoots roots = FakeRoots(root.path());
    // Only ttyUSB0 gets a sysfs entry with a device directory.
    QVERIFY(QDir().mkpath(roots.Sysfs + "/class/tty/ttyUSB0/device") && QDir().mkpath(roots.Proc));
    // The 32 ttyS nodes take Wine's first 32 COM numbers, which leaves COM33 for the adapter.
    for (int i = 0; i < 32; ++i) QVERIFY(WriteFile(roots.Dev + "/ttyS" + QString::number(i), {}));
    QVERIFY(QFile::link(port.Path(), roots.Dev + "/ttyUSB0"));
    // A Wine prefix of the tree's own, so the user's real prefix plays no part.
    roots.WinePrefix = root.filePath("wine");
    QVERIFY(WriteWinePrefix(roots.WinePrefix));
    const TSystemDeviceMap map(roots);
    TCli cli;
    cli.ports = &map;

    QCOMPARE(cli.Run({"--list"}), 0);
    // The program's own name is still COM101; Wine's name is an extra line under it.
    QCOMPARE(cli.out, QStringLiteral("COM101 %1/ttyUSB0: free\n    Wine: COM33\n").arg(roots.Dev));
    QCOMPARE(cli.Json({"--list"})["ports"][0]["winePort"], QJsonValue("COM33"));
}

void TestCommandLine::listSetsTheConsoleAside_data() {
    // A server's or a virtual machine's serial ports: the console's, and perhaps an adapter's.
    QTest::addColumn<bool>("console");
    QTest::addColumn<bool>("adapter");
    QTest::addColumn<QString>("out");  // DEV for the tree's /dev
    // DEV stands for the tree's /dev and is replaced at the comparison.
    const QString aside = "DEV/ttyS0: left aside: the kernel's console, where it writes its "
                          "messages\n";
    // With only the console, the listing says there is nothing to search and still names the port
    // set aside.
    QTest::newRow("the console alone") << true << false << "No serial port to search.\n" + aside;
    QTest::newRow("the console and an adapter")
        << true << true << "COM101 DEV/ttyUSB0: free\n" + aside;
    QTest::newRow("no serial port at all") << false << false << "No serial ports found.\n";
}

void TestCommandLine::listSetsTheConsoleAside() {
    QFETCH(bool, console);
    QFETCH(bool, adapter);
    QFETCH(QString, out);
    TVirtualPort port;
    const QTemporaryDir root;
    const TSystemRoots roots = FakeRoots(root.path());
    // class/tty/console/active names the consoles: with ttyS0 among them, ttyS0 is set aside; with
    // tty0 alone, nothing is.
    QVERIFY(QDir().mkpath(roots.Proc) && QDir().mkpath(roots.Dev) &&
            WriteFile(roots.Sysfs + "/class/tty/console/active",
                      console ? "tty0 ttyS0\n" : "tty0\n"));
    if (console) QVERIFY(QDir().mkpath(roots.Sysfs + "/class/tty/ttyS0/device"));
    if (adapter)
        QVERIFY(QDir().mkpath(roots.Sysfs + "/class/tty/ttyUSB0/device") &&
                QFile::link(port.Path(), roots.Dev + "/ttyUSB0"));
    const TSystemDeviceMap map(roots);
    TCli cli;
    cli.ports = &map;

    QCOMPARE(cli.Run({"--list"}), 0);
    QCOMPARE(cli.out, out.replace("DEV", roots.Dev));
    const QJsonArray aside = cli.Json({"--list"})["notProbed"].toArray();
    // notProbed holds exactly the console's entry when there is one.
    QCOMPARE(aside.size(), console ? 1 : 0);
    if (console) QCOMPARE(aside[0]["device"], QJsonValue(roots.Dev + "/ttyS0"));
}

void TestCommandLine::aFakeTreesPortIsLockedInTheTreesLockDirectory() {
    // A port with a name the machine's own ports have: its lock files are the tree's, and a real
    // program's lock on the machine's port of that name is none of the test's concern.
    TVirtualPort port;
    const QTemporaryDir root;
    QVERIFY(QDir().mkpath(root.filePath("sys/class/tty/ttyUSB0/device")) &&
            QDir().mkpath(root.filePath("dev")) && QDir().mkpath(root.filePath("proc")));
    QVERIFY(QFile::link(port.Path(), root.filePath("dev/ttyUSB0")));
    const TSystemRoots roots = FakeRoots(root.path());
    // The fake roots' first lock directory is the tree's own, so the lock below never touches the
    // machine's.
    const QString lockDir = roots.LockDirs.value(0);
    QVERIFY(!lockDir.isEmpty());
    const TSystemDeviceMap map(roots);
    QProcess holder;
    holder.start("sleep", {"60"});
    QVERIFY(holder.waitForStarted());
    // The lock names the tree's ttyUSB0 and holds a live PID, laid out as TenDigitLock writes it.
    QVERIFY(WriteFile(lockDir + "/LCK..ttyUSB0", TenDigitLock(holder.processId())));
    TCli cli;
    cli.ports = &map;

    const QJsonArray ports = cli.Json({"--list"})["ports"].toArray();
    QCOMPARE(ports.size(), 1);
    QCOMPARE(ports[0]["device"], QJsonValue(root.filePath("dev/ttyUSB0")));
    QCOMPARE(ports[0]["state"], QJsonValue("held"));
    // The PID in the lock becomes the holder, so the lock was read from the tree's directory.
    QCOMPARE(ports[0]["holderPid"], QJsonValue(holder.processId()));
    holder.kill();
    holder.waitForFinished();
}

void TestCommandLine::listNamesTheBluetoothRemote_data() {
    QTest::addColumn<QString>("bus");  // "bluez", "empty", a failing bus's mode, or none at all
    QTest::addColumn<QString>("remote");
    QTest::newRow("BlueZ on the bus") << "bluez"
                                      << "OBDII, 00:1D:A5:68:98:8B, channel 1";
    QTest::newRow("a bus without BlueZ") << "empty"
                                         << "00:1D:A5:68:98:8B, channel 1";
    QTest::newRow("no bus") << "none"
                            << "00:1D:A5:68:98:8B, channel 1";
    // Given up on after its half second, so that the port is listed all the same.
    QTest::newRow("a bus that says nothing") << "mute"
                                             << "00:1D:A5:68:98:8B, channel 1";
    QTest::newRow("a bus that lets us in and says no more") << "auth"
                                                            << "00:1D:A5:68:98:8B, channel 1";
}

void TestCommandLine::listNamesTheBluetoothRemote() {
    QFETCH(QString, bus);
    QFETCH(QString, remote);
    // An idle bound port: no device behind its tty until a link is up.
    const QTemporaryDir root;
    const QString tty = root.filePath("sys/class/tty/rfcomm0");
    QVERIFY(QDir().mkpath(tty) && QDir().mkpath(root.filePath("dev")) &&
            QDir().mkpath(root.filePath("proc")));
    QVERIFY(WriteRfcommTty(tty, 0, 1));
    TVirtualPort port;
    QVERIFY(QFile::link(port.Path(), root.filePath("dev/rfcomm0")));
    std::unique_ptr<TPrivateBus> privateBus;
    std::unique_ptr<TFakeBluez> bluez;
    std::unique_ptr<TFailingBus> failing;
    // With no bus, the address names a socket that is never created in the temporary tree.
    QString address = "unix:path=" + root.filePath("no-bus");
    if (bus == "mute" || bus == "auth") {
        failing = std::make_unique<TFailingBus>(bus);
        // A bus that accepts the connection and then says nothing, or lets the program in and says
        // no more.
        address = failing->Address();
    } else if (bus != "none") {
        privateBus = std::make_unique<TPrivateBus>();
        address = privateBus->Address();
        // If the fake BlueZ did not come up, the address is cleared so the check below fails with
        // its hint.
        if (bus == "bluez" && !(bluez = std::make_unique<TFakeBluez>(address))->Ready())
            address.clear();
    }
    QVERIFY2(!address.isEmpty(), "the bus did not start: scripts/test installs dbus-daemon");
    TSystemRoots roots = FakeRoots(root.path());
    roots.SystemBus = address;
    const TSystemDeviceMap map(roots);

    TCli cli;
    cli.ports = &map;
    QCOMPARE(cli.Run({"--list"}), 0);
    // COM301 for the rfcomm port; the Bluetooth line has the remote's name only when BlueZ
    // answered.
    QCOMPARE(cli.out, QStringLiteral("COM301 %1: free\n    Bluetooth: %2\n")
                          .arg(root.filePath("dev/rfcomm0"), remote));
    const QJsonObject listed = cli.Json({"--list"})["ports"].toArray().first().toObject();
    QCOMPARE(listed["bluetoothAddress"], QJsonValue("00:1D:A5:68:98:8B"));
    QCOMPARE(listed["bluetoothChannel"], QJsonValue(1));
    // bluetoothName is an empty string, not absent, for every bus but the fake BlueZ.
    QCOMPARE(listed["bluetoothName"], QJsonValue(bus == "bluez" ? "OBDII" : ""));
}

void TestCommandLine::theProgramListsABluetoothPortWhenTheBusIsSilent_data() {
    QTest::addColumn<int>("signal");  // sent by the bus as it takes the program's connection
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    // No name, and no device node in the fake tree, which the line says.
    QTest::newRow("left to wait") << 0 << 0
                                  << "COM301 /dev/rfcomm0: not accessible: Cannot open "
                                     "/dev/rfcomm0: it cannot be examined.\n"
                                     "    Bluetooth: 00:1D:A5:68:98:8B, channel 1\n";
    // With SIGINT, the program ends as on Ctrl+C: 128 plus the signal and no output.
    QTest::newRow("Ctrl+C during the wait") << SIGINT << 128 + SIGINT << "";
}

void TestCommandLine::theProgramListsABluetoothPortWhenTheBusIsSilent() {
    // The program itself, as the system bus's clients find it: its own TSystemDeviceMap reads
    // /sys, so it runs in a mount namespace of its own whose /sys/class/tty holds one bound
    // RFCOMM port, and finds the bus where $DBUS_SYSTEM_BUS_ADDRESS says.
    if (::geteuid() != 0) QSKIP("needs root, to mount a tty class of its own over /sys/class/tty");
    QFETCH(int, signal);
    const QTemporaryDir root;
    QVERIFY(WriteRfcommTty(root.filePath("tty/rfcomm0"), 0, 1));
    const TFailingBus bus("mute", signal);
    QVERIFY(!bus.Address().isEmpty());
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The program finds the system bus through this variable, so it reaches the mute bus instead
    // of the machine's.
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", bus.Address());
    env.insert("WINEPREFIX", root.filePath("no-wine"));  // whatever the user running the test has
    program.setProcessEnvironment(env);
    // unshare gives the shell a private mount namespace; the shell bind-mounts the tree's tty
    // directory, $1, over /sys/class/tty and execs the program, $0, with --list.
    program.start("unshare", {"--mount", "--propagation", "private", "sh", "-c",
                              "mount --bind \"$1\" /sys/class/tty && exec \"$0\" --list", kProgram,
                              root.filePath("tty")});
    // Ending is what counts, not how soon: a hang is caught, a slow machine is not.
    QVERIFY(program.waitForFinished(60000));
    const QByteArray err = program.readAllStandardError();
    // A container or kernel may forbid the namespace; that is a reason to skip, not a failure.
    if (err.startsWith("unshare: ") || err.startsWith("mount: "))
        QSKIP(qPrintable("no mount namespace can be made here: " + err));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QFETCH(int, status);
    QCOMPARE(program.exitCode(), status);
    QFETCH(QString, out);
    QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), out);
    QCOMPARE(err, QByteArray());
}

void TestCommandLine::interferersAreNamedAndAPassiveWatcherIsNoHolder() {
    TVirtualPort adapter, bluetooth;
    TScanTool tool(bluetooth, {9600});
    TCli cli({{adapter.Path(), "COM101"}, {bluetooth.Path(), "COM301"}});
    // ch340 carries the adapter's USB IDs, which the remedy turns into a udev rule.
    TPortIdentity ch340;
    ch340.Device = StdString(adapter.Path());
    ch340.VidPid = "1a86:7523";
    cli.map.AddIdentity(ch340);
    cli.map.AddIdentity(BluetoothRemote(bluetooth.Path()));
    // A process named ModemManager with the adapter open.
    const TNamedProcess modemManager("ModemManager", adapter.Path());
    // The watcher has the Bluetooth port open, yet the listing must report that port free.
    const TRfcommWatcher watcher(bluetooth.Path());

    const QJsonArray ports = cli.Json({"--list"})["ports"].toArray();
    QCOMPARE(ports[0]["state"], QJsonValue("held"));
    QCOMPARE(ports[0]["holderProgram"], QJsonValue("ModemManager"));
    const QString reason = ports[0]["reason"].toString();
    // The reason names the holder and its PID, the command that stops it, and a udev rule built
    // from 1a86:7523 split at the colon.
    QVERIFY2(reason.startsWith("held by ModemManager (PID ") &&
                 reason.contains("sudo systemctl stop ModemManager") &&
                 reason.contains("ATTRS{idVendor}==\"1a86\", ATTRS{idProduct}==\"7523\", "
                                 "ENV{ID_MM_DEVICE_IGNORE}=\"1\""),
             qPrintable(reason));
    QCOMPARE(ports[1]["state"], QJsonValue("free"));

    // The port only the watcher holds is probed; the rate does not matter on it.
    QCOMPARE(cli.Run({"--search", "--port", "COM301", "--rate", "9600"}), 0);
    const QString at = QStringLiteral("COM301 (%1) at 9600 baud").arg(bluetooth.Path());
    // The note on rates follows the summary because COM301 is a Bluetooth port.
    QCOMPARE(cli.out, at + ": found scan tool!\nScan tool found on " + at +
                          ".\nThe baud rate does not matter on a Bluetooth port (COM301).\n");
}

void TestCommandLine::bluetoothPortThatDoesNotConnectIsNotProbed() {
    TVirtualPort port;
    TScanTool device(port, {38400, 9600});
    TCli cli({{port.Path(), "COM301"}});
    cli.map.AddIdentity(BluetoothRemote(port.Path()));
    // The link never comes up.
    cli.map.Link = [](const QString&) { return TLinkState::Connecting; };
    // A 5 ms tick keeps the link wait, which never succeeds, short.
    cli.tick = std::chrono::milliseconds(5);

    // Status 3: a port could not be probed and nothing was found.
    QCOMPARE(cli.Run({"--search"}), 3);
    const QString notProbed =
        QStringLiteral(
            "COM301 (%1) at %2 baud: not probed: OBDII did not connect: check that it is "
            "switched on, paired with this computer and in range\n")
            .arg(port.Path());
    // One not-probed line for each default rate, 38400 then 9600.
    QCOMPARE(cli.out, notProbed.arg(38400) + notProbed.arg(9600) +
                          "No scan tool found; 1 of 1 port could not be probed.\n"
                          "The baud rate does not matter on a Bluetooth port (COM301).\n");
    // The device heard nothing at either rate.
    QVERIFY(device.Received.isEmpty());
}

void TestCommandLine::bluetoothLinksComeUpTogether() {
    // Twenty bound ports whose remotes never connect, and a scan tool on a wire: one wait for
    // all the links, and none again at the next rate, where the rate does not matter.
    TVirtualPort wired;
    TScanTool tool(wired, {9600});
    // Each bound port is its own virtual port, named COM301 upwards and given a Bluetooth identity
    // below.
    std::vector<std::unique_ptr<TVirtualPort>> bound(20);
    QList<TDeviceValue> values{{wired.Path(), "COM101"}};
    for (std::size_t i = 0; i < bound.size(); ++i) {
        bound[i] = std::make_unique<TVirtualPort>();
        values.append({bound[i]->Path(), QStringLiteral("COM%1").arg(301 + i)});
    }
    TCli cli(values);
    for (const auto& port : bound) cli.map.AddIdentity(BluetoothRemote(port->Path()));
    QStringList asked;
    // Records every link query in order; none of the links ever comes up.
    cli.map.Link = [&asked](const QString& device) {
        asked.append(device);
        return TLinkState::Connecting;
    };
    cli.tick = std::chrono::milliseconds(5);

    const QJsonObject report = cli.Json({"--search"});
    QStringList firstRound;
    for (const auto& port : bound) firstRound.append(port->Path());
    // The first twenty queries are each bound port once, in map order: every link is asked for
    // before any is waited on.
    QCOMPARE(asked.mid(0, 20), firstRound);
    // The whole run asks at most kLinkTicks plus two times per link, so the links' wait is not
    // repeated at 9600.
    QVERIFY2(asked.size() <= 20 * (TApdComPort::kLinkTicks + 2), qPrintable(asked.join(' ')));
    QStringList expected;
    for (const int rate : {38400, 9600}) {
        // For each rate, COM101 comes first by number, then COM301 to COM320; the wired tool
        // answers only at 9600.
        expected.append(QStringLiteral("COM101@%1=%2").arg(rate).arg(rate == 9600 ? "found"
                                                                                  : "nothing"));
        for (std::size_t i = 0; i < bound.size(); ++i)
            expected.append(QStringLiteral("COM%1@%2=not-probed").arg(301 + i).arg(rate));
    }
    QCOMPARE(Verdicts(report), expected);
    // Every bound port is released afterwards, its flock and exclusive flag included.
    for (const auto& port : bound) QVERIFY(FreeToOpen(port->Path()));
}

void TestCommandLine::aPortOpenedWhileLinksComeUpIsNotWrittenTo() {
    // A terminal program opens the wired port after the search has begun, while it waits for a
    // Bluetooth link: the look for holders comes after the wait, just before the open.
    TVirtualPort bluetooth, wired;
    TScanTool remote(bluetooth, {38400, 9600});
    TCli cli({{bluetooth.Path(), "COM301"}, {wired.Path(), "COM401"}});
    cli.map.AddIdentity(BluetoothRemote(bluetooth.Path()));
    QProcess holder;
    int asked = 0;
    // The second query starts a program holding the wired port; every third query reports the link
    // up.
    cli.map.Link = [&](const QString&) {
        if (asked == 1) {
            holder.setStandardInputFile(wired.Path());
            holder.start("sleep", {"60"});
            holder.waitForStarted();
        }
        // asked counts queries: the first two get Connecting and the third Up, so COM301 is probed
        // once its link is up.
        return ++asked % 3 == 0 ? TLinkState::Up : TLinkState::Connecting;
    };
    cli.tick = std::chrono::milliseconds(5);

    // Status 0 despite the held port, since COM301's tool was found.
    QCOMPARE(cli.Run({"--search", "--rate", "38400"}), 0);
    QCOMPARE(cli.out,
             QStringLiteral("COM301 (%1) at 38400 baud: found scan tool!\n"
                            "COM401 (%2) at 38400 baud: not probed: held by sleep (PID %3)\n"
                            "Scan tool found on COM301 (%1) at 38400 baud.\n"
                            "The baud rate does not matter on a Bluetooth port (COM301).\n")
                 .arg(bluetooth.Path(), wired.Path())
                 .arg(holder.processId()));
    // Nothing waits on the device's side of the wired port.
    const int flags = ::fcntl(wired.Master(), F_GETFL);
    ::fcntl(wired.Master(), F_SETFL, flags | O_NONBLOCK);
    char byte;
    // The master was made non-blocking just above, so this read returns -1 with EAGAIN unless the
    // search wrote to the wired port.
    QCOMPARE(::read(wired.Master(), &byte, 1), -1);
    QCOMPARE(errno, EAGAIN);
    holder.kill();
    holder.waitForFinished();
}

void TestCommandLine::aNameThatIsNotUtf8IsListedAndProbed() {
    // A node made by hand, or by a driver that names its devices so: the name is bytes.
    const QTemporaryDir root;
    // 0xff never appears in UTF-8, so the name cannot pass through QString; the directories and
    // the link are made from raw bytes.
    const QByteArray name = "ttyX\xff";
    const QByteArray tty = QFile::encodeName(root.filePath("sys/class/tty/")) + name;
    QVERIFY(QDir().mkpath(root.filePath("sys/class/tty")) && QDir().mkpath(root.filePath("dev")));
    QCOMPARE(::mkdir(tty.constData(), 0755), 0);
    // As for the other fake ttys, a device directory under the class entry.
    QCOMPARE(::mkdir((tty + "/device").constData(), 0755), 0);
    TVirtualPort port;
    TScanTool tool(port, {9600});
    const QByteArray node = QFile::encodeName(root.filePath("dev/")) + name;
    QCOMPARE(::symlink(port.Path().toLocal8Bit().constData(), node.constData()), 0);
    const TSystemDeviceMap map(FakeRoots(root.path()));
    TCli cli;
    cli.ports = &map;

    QCOMPARE(cli.Run({"--list"}), 0);
    // The byte shows in text as \xff, the same escape form as for control characters.
    const QString shown = root.filePath("dev/ttyX\\xff");
    QVERIFY2(cli.out.startsWith(QStringLiteral("COM")) && cli.out.contains(' ' + shown + ": free\n"),
             qPrintable(cli.out));
    QCOMPARE(cli.Run({"--search", "--rate", "9600"}), 0);
    // The probe reaches the node under its raw name, and the tool answers at 9600.
    QVERIFY2(cli.out.contains(shown + ") at 9600 baud: found scan tool!\n"), qPrintable(cli.out));
}

void TestCommandLine::noAnswerWhenThePortsCannotBeLookedFor_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("status");
    // Listing that cannot look returns 1; a search returns 3, its status for a search that could
    // not cover the ports.
    QTest::newRow("list") << "--list" << 1;
    QTest::newRow("search") << "--search" << 3;
}

void TestCommandLine::noAnswerWhenThePortsCannotBeLookedFor() {
    // No sysfs: "No serial ports found." would be a wrong answer.
    QFETCH(QString, command);
    QFETCH(int, status);
    const QTemporaryDir noSysfs;
    // The roots are sysfs, proc and dev; sysfs is an empty directory, so its class/tty is missing.
    const TSystemDeviceMap map({noSysfs.path(), "/proc", "/dev"});
    TCli cli;
    cli.ports = &map;

    QCOMPARE(cli.Run({command}), status);
    // Nothing on stdout: no empty listing and no summary.
    QCOMPARE(cli.out, QString());
    QCOMPARE(cli.err,
             QStringLiteral("orvinto: cannot list the serial ports: %1/class/tty cannot be "
                            "read (No such file or directory)\n")
                 .arg(noSysfs.path()));
}

void TestCommandLine::toolAt9600AmongSilentPortsInLines() {
    TVirtualPort one, two, three;
    TScanTool silentOne(one), silentTwo(two), tool(three, {9600});
    // The map's order is COM3, COM1, COM2; probes go by COM number, all ports at 38400 and then
    // all at 9600.
    TCli cli({{three.Path(), "COM3"}, {one.Path(), "COM1"}, {two.Path(), "COM2"}});

    QCOMPARE(cli.Run({"--search"}), 0);
    const auto line = [](const TVirtualPort& port, int com, int rate, const char* verdict) {
        return QStringLiteral("COM%1 (%2) at %3 baud: %4\n")
            .arg(com)
            .arg(port.Path())
            .arg(rate)
            .arg(verdict);
    };
    QCOMPARE(cli.out,
             line(one, 1, 38400, "nothing") + line(two, 2, 38400, "nothing") +
                 line(three, 3, 38400, "nothing") + line(one, 1, 9600, "nothing") +
                 line(two, 2, 9600, "nothing") + line(three, 3, 9600, "found scan tool!") +
                 QStringLiteral("Scan tool found on COM3 (%1) at 9600 baud.\n").arg(three.Path()));
    QCOMPARE(cli.err, QString());
    // The tool heard the same probe twice, once per rate, although it answers only at 9600.
    QCOMPARE(tool.AllReceived(), QByteArray("\rAT@1\r\rAT@1\r"));
}

void TestCommandLine::toolAt9600AmongSilentPortsInJson() {
    TVirtualPort one, two;
    TScanTool silent(one), tool(two, {9600});
    TCli cli({{one.Path(), "COM1"}, {two.Path(), "COM2"}});

    int status = -1;
    const QJsonObject report = cli.Json({"--search"}, &status);
    QCOMPARE(status, 0);
    // QJsonObject keys come back sorted, so this checks the report has these three keys and no
    // more.
    QCOMPARE(report.keys(), (QStringList{"found", "interrupted", "probes"}));
    QCOMPARE(report["interrupted"], QJsonValue(false));
    const QJsonObject found{
        {"port", "COM2"}, {"device", two.Path()}, {"stableName", ""}, {"rate", 9600}};
    QCOMPARE(report["found"].toArray(), QJsonArray{found});
    const QJsonArray probes = report["probes"].toArray();
    // Two ports times two rates.
    QCOMPARE(probes.size(), 4);
    QCOMPARE(probes[0].toObject(), (QJsonObject{{"port", "COM1"},
                                                {"device", one.Path()},
                                                {"stableName", ""},
                                                {"rate", 38400},
                                                {"verdict", "nothing"},
                                                {"reason", ""}}));
    QCOMPARE(probes[3].toObject()["verdict"], QJsonValue("found"));
    QCOMPARE(Verdicts(report), (QStringList{"COM1@38400=nothing", "COM2@38400=nothing",
                                            "COM1@9600=nothing", "COM2@9600=found"}));
}

void TestCommandLine::heldPortIsReportedAndTheSearchGoesOn() {
    TVirtualPort held, free;
    TScanTool heldDevice(held, {38400}), tool(free, {38400});
    // A lock file holds COM1, whose device would answer at 38400.
    const TLockHolder holder(held.Path());
    TCli cli({{held.Path(), "COM1"}, {free.Path(), "COM2"}});

    int status = -1;
    const QJsonObject report = cli.Json({"--search", "--rate", "38400"}, &status);
    QCOMPARE(status, 0);
    QCOMPARE(Verdicts(report), (QStringList{"COM1@38400=not-probed", "COM2@38400=found"}));
    const QString reason = report["probes"][0]["reason"].toString();
    QVERIFY2(reason.startsWith("held by "), qPrintable(reason));
    // The held port's device heard nothing, and no message box was raised.
    QVERIFY(heldDevice.Received.isEmpty());
    QVERIFY(cli.boxes.Lines.empty());
}

void TestCommandLine::narrowing_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("verdicts");
    QTest::newRow("port by name, any case")
        << QStringList{"--port", "com2"} << QStringList{"COM2@38400=nothing", "COM2@9600=found"};
    QTest::newRow("rate") << QStringList{"--rate", "9600"}
                          << QStringList{"COM1@9600=nothing", "COM2@9600=found",
                                         "COM3@9600=nothing"};
    // Given as COM3 then COM1, the ports still go in COM order, but the rates keep the order
    // given: 9600 first.
    QTest::newRow("ports in the listing's order, rates in the order given")
        << QStringList{"-p", "COM3", "-p", "COM1", "-r", "9600", "-r", "38400"}
        << QStringList{"COM1@9600=nothing", "COM3@9600=nothing", "COM1@38400=nothing",
                       "COM3@38400=nothing"};
    QTest::newRow("port by device path and rate")
        << QStringList{"--port", "DEVICE2", "--rate", "38400"} << QStringList{"COM2@38400=nothing"};
}

void TestCommandLine::narrowing() {
    QFETCH(QStringList, arguments);
    TVirtualPort one, two, three;
    TScanTool silentOne(one), tool(two, {9600}), silentThree(three);
    TCli cli({{one.Path(), "COM1"}, {two.Path(), "COM2"}, {three.Path(), "COM3"}});

    QFETCH(QStringList, verdicts);
    // DEVICE2 becomes the path of COM2's virtual port, which is known only now.
    arguments.replaceInStrings("DEVICE2", two.Path());
    QCOMPARE(Verdicts(cli.Json(QStringList{"--search"} + arguments)), verdicts);
}

void TestCommandLine::rates_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<int>>("rates");  // none: refused
    // No --rate gives 38400 then 9600, in that order.
    QTest::newRow("none: the window's two") << QStringList{} << QList<int>{38400, 9600};
    QTest::newRow("one") << QStringList{"--rate", "115200"} << QList<int>{115200};
    QTest::newRow("the lowest and the highest")
        << QStringList{"-r", "50", "-r", "4000000"} << QList<int>{50, 4000000};
    // A repeated rate keeps its first place: the second 9600 is dropped.
    QTest::newRow("in the order given, a repeat once")
        << QStringList{"-r", "500000", "-r", "9600", "-r", "230400", "-r", "9600"}
        << QList<int>{500000, 9600, 230400};
    QTest::newRow("the window's two, reversed")
        << QStringList{"-r", "9600", "-r", "38400"} << QList<int>{9600, 38400};
    // Each refused value, from one off a standard rate to beyond int range, is passed in the
    // --rate=value form, so even an empty value counts as a rate and yields the same message
    // quoting it.
    for (const char* refused : {"19201", "0", "-9600", "4000001", "49", "115200baud", "fast", "",
                                "9600.0", "0x2580", "99999999999"})
        QTest::addRow("refused: '%s'", refused)
            << QStringList{QStringLiteral("--rate=") + refused} << QList<int>{};
}

void TestCommandLine::rates() {
    QFETCH(QStringList, arguments);
    QFETCH(QList<int>, rates);
    const QStringList command = QStringList{kProgram, "--search"} + arguments;
    if (!rates.isEmpty()) {
        // Parsing alone, with no terminal and no port.
        QCOMPARE(ParseCommandLine(command).Rates, rates);
        return;
    }
    try {
        ParseCommandLine(command);
        QFAIL("accepted");
    } catch (const EUsageError& e) {
        // The quoted value is the text after '=', which is empty for the empty row.
        QCOMPARE(QString::fromStdString(e.Message()),
                 QStringLiteral("bad rate '%1': not a standard baud rate, such as 9600, 38400 or "
                                "115200 (orvinto --help lists them)")
                     .arg(arguments.last().section(u'=', 1)));
    }
}

void TestCommandLine::toolAnsweringOnlyAt115200IsFoundWhenAskedFor() {
    TVirtualPort port;
    TScanTool tool(port, {115200});
    TCli cli({{port.Path(), "COM1"}});

    QCOMPARE(cli.Run({"--search"}), 1);  // not at the window's rates
    QCOMPARE(cli.out, "COM1 (" + port.Path() + ") at 38400 baud: nothing\nCOM1 (" + port.Path() +
                          ") at 9600 baud: nothing\nNo scan tool found on 1 port.\n" +
                          QString::fromStdString(NotFoundAdvice(TMachine::Linux, true)) + '\n');
    // Cleared so that heard holds only what the second run sent.
    tool.Received.clear();
    // Asking for 9600 and 115200 probes both, in that order, and finds the tool at the second.
    QCOMPARE(cli.Run({"--search", "--rate", "9600", "--rate", "115200"}), 0);
    const QString at = "COM1 (" + port.Path() + ") at 115200 baud";
    QCOMPARE(cli.out, "COM1 (" + port.Path() + ") at 9600 baud: nothing\n" + at +
                          ": found scan tool!\nScan tool found on " + at + ".\n");
    QList<int> heard;  // the line's rate as the device saw it, in the order given
    for (const TReceived& received : tool.Received) heard.append(received.baud);
    // The tool saw the line at 9600 first and 115200 last, the order given.
    QCOMPARE(heard.first(), 9600);
    QCOMPARE(heard.last(), 115200);
}

void TestCommandLine::foundPortIsNamedByItsStableName_data() {
    // How --port names the found adapter, and what it is reported as beside its device: its
    // by-id name unless named by another link.
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("shown");  // under the fake tree's root
    const QString byId = "dev/serial/by-id/usb-FTDI_FT232R_USB_UART_SIM00001-if00-port0";
    // Without --port the found adapter is still shown by its by-id name.
    QTest::newRow("every port") << QString() << byId;
    QTest::newRow("by its COM name") << "COM102" << byId;
    QTest::newRow("by its device") << "dev/ttyUSB1" << byId;
    QTest::newRow("by its by-id name") << byId << byId;
    // --port through a link of the user's own shows that link instead of the by-id name.
    QTest::newRow("by a link of the user's") << "obd" << "obd";
    QTest::newRow("by its by-path name") << "dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"
                                         << "dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0";
}

void TestCommandLine::foundPortIsNamedByItsStableName() {
    QFETCH(QString, port);
    QFETCH(QString, shown);
    TVirtualPort one, two;
    TScanTool silent(one), tool(two, {9600});
    QTemporaryDir tree;
    const QDir root(tree.path());
    // ttyUSB0 gets no by-id name; ttyUSB1 gets the FTDI one.
    QVERIFY(WriteUsbTty(root.path(), "ttyUSB0", one.Path()) &&
            WriteUsbTty(root.path(), "ttyUSB1", two.Path(),
                        "usb-FTDI_FT232R_USB_UART_SIM00001-if00-port0"));
    // The by-path link is relative from dev/serial/by-path; obd is an absolute link at the tree's
    // root.
    QVERIFY(root.mkpath("dev/serial/by-path") &&
            QFile::link("../../ttyUSB1",
                        root.filePath("dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0")) &&
            QFile::link(root.filePath("dev/ttyUSB1"), root.filePath("obd")));
    const TSystemDeviceMap map(FakeRoots(root.path()));
    TCli cli;
    cli.ports = &map;
    QStringList arguments{"--search", "--rate", "9600"};
    if (!port.isEmpty())
        arguments += QStringList{"--port", port.startsWith("COM") ? port : root.filePath(port)};
    const QString device = root.filePath("dev/ttyUSB1");
    // The stable name expected, as a full path in the tree.
    const QString stableName = root.filePath(shown);

    QCOMPARE(cli.Run(arguments), 0);
    // The probe's line names the device alone, so that it fits in a terminal's line.
    QVERIFY2(cli.out.endsWith(QStringLiteral("COM102 (%1) at 9600 baud: found scan tool!\n"
                                             "Scan tool found on COM102 (%1, %2) at 9600 baud.\n")
                                  .arg(device, stableName)),
             qPrintable(cli.out));
    const QJsonObject report = cli.Json(arguments);
    const QJsonObject found{
        {"port", "COM102"}, {"device", device}, {"stableName", stableName}, {"rate", 9600}};
    QCOMPARE(report["found"], QJsonValue(QJsonArray{found}));
    QJsonObject probe = found;
    probe.insert("verdict", "found");
    probe.insert("reason", "");
    QCOMPARE(report["probes"].toArray().last(), QJsonValue(probe));
    if (port.isEmpty())  // the port without one has an empty name, as --list gives it
        QCOMPARE(report["probes"][0]["stableName"], QJsonValue(""));
}

void TestCommandLine::aLockUnderAnyNameThePortGoesByKeepsTheSearchOff_data() {
    // A program that opened the port by one of its links may have named its lock after that
    // link: its last part, or its whole path with '/' as '_'. Paths are under the fake tree.
    QTest::addColumn<QString>("lock");  // its name after "LCK..", "/" standing for the tree
    QTest::addColumn<QString>("port");  // what --port names, when anything
    const QString byId = "usb-FTDI_FT232R_USB_UART_SIM00001-if00-port0";
    QTest::newRow("the by-id link's own name") << byId << QString();
    QTest::newRow("the by-id link's path") << "/dev/serial/by-id/" + byId << QString();
    QTest::newRow("the by-path link's own name") << "pci-0000:00:14.0-usb-0:2:1.0-port0"
                                                 << QString();
    QTest::newRow("a udev rule's link in /dev") << "obd" << QString();
    QTest::newRow("the link --port names, its own name") << "myport" << "/myport";
    QTest::newRow("the link --port names, its path") << "/myport" << "/myport";
}

void TestCommandLine::aLockUnderAnyNameThePortGoesByKeepsTheSearchOff() {
    QFETCH(QString, lock);
    QFETCH(QString, port);
    TVirtualPort device;
    TScanTool tool(device, {9600});
    QTemporaryDir tree;
    const QDir root(tree.path());
    // One adapter, ttyUSB1, reachable by its by-id, by-path and obd links, and by myport at the
    // tree's root.
    QVERIFY(WriteUsbTty(root.path(), "ttyUSB1", device.Path(),
                        "usb-FTDI_FT232R_USB_UART_SIM00001-if00-port0"));
    QVERIFY(root.mkpath("dev/serial/by-path") &&
            QFile::link("../../ttyUSB1",
                        root.filePath("dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0")) &&
            QFile::link("ttyUSB1", root.filePath("dev/obd")) &&
            QFile::link(root.filePath("dev/ttyUSB1"), root.filePath("myport")));
    const TSystemRoots roots = FakeRoots(root.path());
    QProcess holder;
    holder.start("sleep", {"60"});
    QVERIFY(holder.waitForStarted());
    const QString lockFile = roots.LockDirs.value(0) + "/LCK.." +
                             (lock.startsWith('/') ? QString(root.path() + lock).replace('/', '_') : lock);
    // The lock names the live sleep process.
    QVERIFY(WriteFile(lockFile, TenDigitLock(holder.processId())));
    const TSystemDeviceMap map(roots);
    TCli cli;
    cli.ports = &map;
    QStringList arguments{"--search", "--rate", "9600"};
    if (!port.isEmpty()) arguments += QStringList{"--port", root.path() + port};

    int status = -1;
    const QJsonObject report = cli.Json(arguments, &status);
    // Status 3 and a not-probed verdict: a lock under any of these names keeps the search off the
    // port.
    QCOMPARE(status, 3);
    QCOMPARE(Verdicts(report), QStringList{"COM102@9600=not-probed"});
    const QString reason = report["probes"][0]["reason"].toString();
    QVERIFY2(reason.startsWith("held by PID " + QString::number(holder.processId())),
             qPrintable(reason));
    QVERIFY(tool.Received.isEmpty());
    QFile kept(lockFile);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The other program's lock is left in place, byte for byte.
    QCOMPARE(kept.readAll(), TenDigitLock(holder.processId()));
    holder.kill();
    holder.waitForFinished();
}

void TestCommandLine::summarySaysWhatWasCovered_data() {
    QTest::addColumn<QStringList>("probes");  // "COM1@38400=nothing"
    QTest::addColumn<QString>("summary");
    // Both default rates with nothing found: the summary names only the port count.
    QTest::newRow("whole search") << QStringList{"COM1@38400=nothing", "COM2@38400=nothing",
                                                 "COM1@9600=nothing", "COM2@9600=nothing"}
                                  << "No scan tool found on 2 ports.";
    QTest::newRow("one rate") << QStringList{"COM1@38400=nothing", "COM2@38400=nothing",
                                             "COM3@38400=nothing", "COM4@38400=nothing"}
                              << "No scan tool found on 4 ports at 38400 baud.";
    // With a port not probed, the summary counts those instead of naming where it looked.
    QTest::newRow("one rate, a port not probed")
        << QStringList{"COM1@9600=nothing", "COM2@9600=not-probed"}
        << "No scan tool found at 9600 baud; 1 of 2 ports could not be probed.";
    QTest::newRow("found") << QStringList{"COM1@9600=nothing", "COM2@9600=found"}
                           << "Scan tool found on COM2 (/dev/ttyUSB1) at 9600 baud.";
    QTest::newRow("rates of the user's, none found")
        << QStringList{"COM1@115200=nothing", "COM1@38400=nothing", "COM1@9600=nothing"}
        << "No scan tool found on 1 port at 115200, 38400 and 9600 baud.";
    // The default rates in the other order still count as the whole search.
    QTest::newRow("the window's rates, reversed")
        << QStringList{"COM1@9600=nothing", "COM1@38400=nothing"} << "No scan tool found on 1 port.";
}

void TestCommandLine::summarySaysWhatWasCovered() {
    QFETCH(QStringList, probes);
    QFETCH(QString, summary);
    using enum TProbeResult::TVerdict;
    const QHash<QString, TProbeResult::TVerdict> verdicts{
        {"found", Found}, {"nothing", Nothing}, {"not-probed", NotProbed}};
    QList<TProbeResult> results;
    for (const QString& probe : probes) {
        // For COM1@38400=nothing the port is COM1, the rate 38400 and the verdict nothing.
        const QString port = probe.section(u'@', 0, 0);
        // COMn maps to /dev/ttyUSB(n-1): COM2 gives /dev/ttyUSB1, as in the found row.
        const QString device = "/dev/ttyUSB" + QString::number(port.mid(3).toInt() - 1);
        // Port name and device, rate, verdict, and an empty reason.
        results.append({{port.toStdString(), device.toStdString()},
                        probe.section(u'@', 1).section(u'=', 0, 0).toInt(),
                        verdicts.value(probe.section(u'=', 1)),
                        {}});
    }
    QCOMPARE(SummaryLine(results, false), summary);
}

void TestCommandLine::exitStatuses_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    // Status 0 when a tool is found, even beside a port that could not be probed.
    QTest::newRow("found") << "tool" << 0 << QString();
    QTest::newRow("found beside a missing port")
        << "tool missing" << 0 << "missing: no such device";
    QTest::newRow("nothing") << "silent" << 1 << QString();
    // No ports at all is status 1, like ports that answer nothing.
    QTest::newRow("no ports") << "" << 1 << QString();
    // Status 3 when nothing is found and a port could not be probed: missing, held, opened
    // elsewhere, or unplugged mid-probe.
    QTest::newRow("missing port") << "silent missing" << 3 << "missing: no such device";
    QTest::newRow("held port") << "silent held" << 3 << "held by sleep (PID ";
    QTest::newRow("port open in another program")
        << "silent open-elsewhere silent" << 3 << "held by sleep (PID ";
    QTest::newRow("unplugged mid-probe") << "unplugged" << 3 << "Device read error";
}

void TestCommandLine::exitStatuses() {
    QFETCH(QString, setup);
    QFETCH(int, status);
    QFETCH(QString, reason);
    std::vector<std::unique_ptr<TVirtualPort>> ports;
    std::vector<std::unique_ptr<TScanTool>> devices;
    std::unique_ptr<TLockHolder> holder;
    QProcess elsewhere;  // a terminal program, say: the device open, no lock file, no flock
    QList<TDeviceValue> values;
    // Each word of setup is a port, COM-numbered by its place, so missing ports take numbers too.
    for (const QString& kind : setup.split(u' ', Qt::SkipEmptyParts)) {
        const QString com = QStringLiteral("COM%1").arg(values.size() + 1);
        if (kind == "missing") {
            // A path with no device behind it.
            values.append({QStringLiteral("/dev/orvinto-no-such-device"), com});
            continue;
        }
        auto& port = ports.emplace_back(std::make_unique<TVirtualPort>());
        // Only a tool row answers, at 9600; every other kind is silent.
        auto& device = devices.emplace_back(
            std::make_unique<TScanTool>(*port, kind == "tool" ? QList<int>{9600} : QList<int>{}));
        if (kind == "held") holder = std::make_unique<TLockHolder>(port->Path());
        if (kind == "open-elsewhere") {
            elsewhere.setStandardInputFile(port->Path());
            elsewhere.start("sleep", {"60"});
            QVERIFY(elsewhere.waitForStarted());
        }
        if (kind == "unplugged")  // once it has heard the probe
            device->OnCommand = [&device](int) {
                // Unplugs from the event loop rather than inside the command handler, so the
                // device has taken the whole probe first.
                QTimer::singleShot(0, device.get(), [&device] { device->Unplug(); });
            };
        values.append({port->Path(), com});
    }
    TCli cli(values);

    int actual = -1;
    const QJsonObject report = cli.Json({"--search", "--rate", "9600"}, &actual);
    QCOMPARE(actual, status);
    if (values.isEmpty()) QCOMPARE(cli.waited.count(), 0);  // with no ports, nothing to wait for
    QStringList reasons;
    for (const QJsonValue& probe : report["probes"].toArray())
        if (!probe["reason"].toString().isEmpty()) reasons.append(probe["reason"].toString());
    // Exactly one probe carries a reason when the row names one, and none otherwise.
    QCOMPARE(reasons.size(), reason.isEmpty() ? 0 : 1);
    if (!reason.isEmpty())
        QVERIFY2(reasons.first().startsWith(reason), qPrintable(reasons.first()));
    // Called in every row; on a process never started, kill and wait do nothing.
    elsewhere.kill();
    elsewhere.waitForFinished();
}

void TestCommandLine::sameVerdictsOneAtATime() {
    // Every kind of device at once, so that a reply credited to a neighbour shows as well.
    TReply late;
    late.held = true;  // until a command at the next rate: after its probe's verdict
    TReply split;
    // The split device sends its reply three bytes at a time, 15 ms apart, so one reply spans
    // several reads.
    split.chunk = 3;
    split.gapMs = 15;
    TVirtualPort silent, at9600, both, slow, pieces;
    // COM4 answers late: its 38400 reply comes out only when some device hears a command at 9600,
    // after COM4's 38400 verdict, and must be credited to no port.
    TScanTool silentDevice(silent), at9600Device(at9600, {9600}), bothDevice(both, {38400, 9600}),
        slowDevice(slow, {38400, 9600}, late), piecesDevice(pieces, {38400}, split);
    TCli cli({{silent.Path(), "COM1"},
              {at9600.Path(), "COM2"},
              {both.Path(), "COM3"},
              {slow.Path(), "COM4"},
              {pieces.Path(), "COM5"}});
    for (TScanTool* device : {&silentDevice, &at9600Device, &bothDevice, &slowDevice, &piecesDevice})
        device->OnCommand = [&slowDevice](int baud) {
            if (baud == 9600) slowDevice.SendHeld(38400);
        };

    const QStringList expected{"COM1@38400=nothing", "COM2@38400=nothing", "COM3@38400=found",
                               "COM4@38400=nothing", "COM5@38400=found",   "COM1@9600=nothing",
                               "COM2@9600=found",    "COM3@9600=found",    "COM4@9600=nothing",
                               "COM5@9600=nothing"};
    QCOMPARE(Verdicts(cli.Json({"--search"})), expected);
    // Probing ports one at a time must give exactly the verdicts of the grouped search.
    QCOMPARE(Verdicts(cli.Json({"--search", "--one-at-a-time"})), expected);
    // Each port named once in the answer, with all the rates it answered at.
    cli.Run({"--search"});
    // The summary lists each found port once with all its rates: COM3 first, then COM5 and COM2.
    QCOMPARE(cli.out.split(u'\n', Qt::SkipEmptyParts).last(),
             QStringLiteral("Scan tool found on COM3 (%1) at 38400 and 9600 baud; COM5 (%2) at "
                            "38400 baud; COM2 (%3) at 9600 baud.")
                 .arg(both.Path(), pieces.Path(), at9600.Path()));
}

namespace {

// The lock files of `device` in the lock directories.
QStringList LocksOf(const QString& device) {
    QStringList locks;
    // Both common lock directories, and every name LockFileNames gives for the device.
    for (const QString& dir : {QStringLiteral("/run/lock"), QStringLiteral("/var/lock")})
        for (const QString& name : LockFileNames(device))
            if (QFile::exists(QDir(dir).filePath(name))) locks.append(QDir(dir).filePath(name));
    return locks;
}

}  // namespace

void TestCommandLine::ctrlCEndsTheSearchWithEveryPortClosed() {
    // A real SIGINT to this process while the search waits, caught as the program's entry
    // catches it. The ticks are long, so that a search that waited on would show in them.
    TVirtualPort one, two;
    TScanTool first(one), second(two);
    TCli cli({{one.Path(), "COM1"}, {two.Path(), "COM2"}});
    cli.tick = std::chrono::seconds(10);
    // The quit signals turn the SIGINT into Terminate, which ends the search.
    const TQuitSignals quitSignals([&cli] { cli.application.Terminate(); });
    bool lockedWhileProbing = false;
    // Run by the first wait, the first time the event loop runs.
    QTimer::singleShot(0, [&] {
        // Both ports must have lock files during the first wait, so their absence afterwards is
        // the search's doing.
        lockedWhileProbing = !LocksOf(one.Path()).isEmpty() && !LocksOf(two.Path()).isEmpty();
        ::kill(::getpid(), SIGINT);
    });

    // ExitStatus maps the interrupted search to 130, 128 plus SIGINT.
    const int status = quitSignals.ExitStatus(cli.Run({"--search"}));
    QVERIFY2(cli.waited < cli.tick, "not one tick of the wait went by after the signal");
    QCOMPARE(status, 130);
    QVERIFY(lockedWhileProbing);
    // Interrupted before any verdict, so this is the only output.
    QCOMPARE(cli.out, QStringLiteral("Search interrupted; no scan tool found so far.\n"));
    for (const TVirtualPort* port : {&one, &two}) {
        // No lock file remains and each port is free to open.
        QCOMPARE(LocksOf(port->Path()), QStringList());
        QVERIFY2(FreeToOpen(port->Path()), qPrintable(port->Path()));
    }
}

void TestCommandLine::adviceAfterNoPortOrNoAnswer_data() {
    QTest::addColumn<QStringList>("ports");  // "tool", "silent" or "missing", one a port
    QTest::addColumn<QString>("lastLine");
    // The advice differs by whether any port was found at all.
    const auto advice = [](bool portsFound) {
        return QString::fromStdString(NotFoundAdvice(TMachine::Linux, portsFound));
    };
    QTest::newRow("no port") << QStringList{} << advice(false);
    QTest::newRow("no answer") << QStringList{"silent", "silent"} << advice(true);
    // The reason is the news there, and its remedy with it.
    QTest::newRow("a port not probed") << QStringList{"silent", "missing"}
                                       << "No scan tool found at 9600 baud; 1 of 2 ports could "
                                          "not be probed.";
    QTest::newRow("found") << QStringList{"tool"} << "Scan tool found on COM1 (DEVICE1) at 9600 baud.";
}

void TestCommandLine::adviceAfterNoPortOrNoAnswer() {
    QFETCH(QStringList, ports);
    QFETCH(QString, lastLine);
    std::vector<std::unique_ptr<TVirtualPort>> virtualPorts;
    std::vector<std::unique_ptr<TScanTool>> devices;
    QList<TDeviceValue> values;
    for (const QString& kind : ports) {
        const QString com = QStringLiteral("COM%1").arg(values.size() + 1);
        if (kind == "missing") {
            values.append({QStringLiteral("/dev/orvinto-no-such-device"), com});
            continue;
        }
        auto& port = virtualPorts.emplace_back(std::make_unique<TVirtualPort>());
        devices.emplace_back(
            std::make_unique<TScanTool>(*port, kind == "tool" ? QList<int>{9600} : QList<int>{}));
        values.append({port->Path(), com});
        // DEVICEn in the expected line becomes the nth port's path.
        lastLine.replace("DEVICE" + QString::number(values.size()), port->Path());
    }
    TCli cli(values);
    // A 5 ms tick keeps the waits on silent ports short.
    cli.tick = std::chrono::milliseconds(5);

    cli.Run({"--search", "--rate", "9600"});
    // Only the last line of stdout is compared.
    QCOMPARE(cli.out.split(u'\n', Qt::SkipEmptyParts).last(), lastLine);
}

void TestCommandLine::waitProbesAPortPluggedInAfterTheSearch_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("plugIn");  // what is plugged in once it waits: "tool", "silent", "" for Ctrl+C
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");     // DEVICE for the tool's device path
    QTest::addColumn<QString>("err");
    QTest::addColumn<bool>("utf8");  // the terminal's charset
    // With no port at first, the advice for no port comes before the wait.
    const QString advice = QString::fromStdString(NotFoundAdvice(TMachine::Linux, false)) + '\n';
    // Printed at every wait; the ellipsis needs a UTF-8 terminal.
    const QString waiting = "Waiting for a port to be plugged in (Ctrl+C to stop)…\n";
    // COM158 is ttyUSB57: as the other tests show, USB ports count from COM101 for ttyUSB0.
    const QString found = "COM158 (DEVICE) at 9600 baud: found scan tool!\n";
    QTest::newRow("lines") << QStringList{} << "tool" << 0
                           << advice + waiting + found +
                                  "Scan tool found on COM158 (DEVICE) at 9600 baud.\n"
                           << QString() << true;
    QTest::newRow("lines in a terminal without UTF-8, as LC_ALL=C has it")
        << QStringList{} << "tool" << 0
        << advice + "Waiting for a port to be plugged in (Ctrl+C to stop)...\n" + found +
               "Scan tool found on COM158 (DEVICE) at 9600 baud.\n"
        << QString() << false;
    QTest::newRow("a port named before it is there")
        << QStringList{"--port", "DEVICE"} << "tool" << 0
        << advice + waiting + found + "Scan tool found on COM158 (DEVICE) at 9600 baud.\n"
        << QString() << true;
    // With --json the waiting line goes to stderr, so stdout stays one JSON document.
    QTest::newRow("JSON, the document whole")
        << QStringList{"--json"} << "tool" << 0
        << R"({"found":[{"device":"DEVICE","port":"COM158","rate":9600,"stableName":""}],)"
           R"("interrupted":false,"probes":[{"device":"DEVICE","port":"COM158","rate":9600,)"
           R"("reason":"","stableName":"","verdict":"found"}]})"
        << waiting << true;
    // A silent port is probed, the program waits again, and Ctrl+C there ends it with 130.
    QTest::newRow("silent, then Ctrl+C")
        << QStringList{} << "silent" << 130
        << advice + waiting + "COM158 (DEVICE) at 9600 baud: nothing\n" + waiting +
               "Search interrupted; no scan tool found so far.\n"
        << QString() << true;
}

void TestCommandLine::waitProbesAPortPluggedInAfterTheSearch() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, plugIn);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(bool, utf8);
    const QTemporaryDir tree;
    QVERIFY(MakeUdevTree(tree.path()));
    const TSystemDeviceMap map(FakeRoots(tree.path()));
    const QString device = tree.filePath("dev/ttyUSB57");
    TVirtualPort port;
    TScanTool tool(port, plugIn == "tool" ? QList<int>{9600} : QList<int>{});
    TCli cli;
    cli.ports = &map;
    cli.utf8 = utf8;
    const TQuitSignals quitSignals([&cli] { cli.application.Terminate(); });
    // Plugged in once the search of no ports has started waiting; Ctrl+C at the next wait.
    cli.onWaiting = [&] {
        // The first wait finds no device and plugs it in; the next, with the device there, sends
        // SIGINT.
        if (PathExists(device))
            ::kill(::getpid(), SIGINT);
        else
            QVERIFY(PlugInUsbTty(tree.path(), 57, port.Path()));
    };

    arguments.replaceInStrings("DEVICE", device);
    const int exit =
        quitSignals.ExitStatus(cli.Run(QStringList{"--search", "--wait", "--rate", "9600"} + arguments));
    QCOMPARE(exit, status);
    out.replace("DEVICE", device);
    // Reformatting compactly makes the comparison independent of the program's JSON layout.
    if (arguments.contains("--json"))
        QCOMPARE(QJsonDocument::fromJson(cli.out.toUtf8()).toJson(QJsonDocument::Compact), out.toUtf8());
    else
        QCOMPARE(cli.out, out);
    QCOMPARE(cli.err, err);
}

namespace {

// A fake tree's device map on which another program takes a port just as the search opens it,
// which asks the map for the port's device first.
class TTakingMap : public TSystemDeviceMap {
public:
    using TSystemDeviceMap::TSystemDeviceMap;
    QString DeviceOf(int comNumber) const override {
        // std::exchange empties Take before calling it, so the takeover happens at one open only.
        if (Take) std::exchange(Take, {})();
        return TSystemDeviceMap::DeviceOf(comNumber);
    }
    // mutable because DeviceOf is const and clears it.
    mutable std::function<void()> Take;
};

}  // namespace

void TestCommandLine::waitProbesAHeldPortOnceItIsFree_data() {
    QTest::addColumn<QString>("holder");  // "lock" (its lock file removed) or "open" (it ends)
    QTest::addColumn<bool>("pluggedIn");   // once the search waits, or there from its start
    QTest::addColumn<bool>("takenAgain");  // by another program as the search opens it
    QTest::addColumn<bool>("json");
    QTest::addColumn<QString>("out");  // DEVICE for the port's device path, PID1, PID2 the holders'
    QTest::addColumn<QString>("err");
    const QString advice = QString::fromStdString(NotFoundAdvice(TMachine::Linux, false)) + '\n';
    const QString waiting = "Waiting for a port to be plugged in (Ctrl+C to stop)…\n";
    const QString waitingForIt =
        "Waiting for a port to be plugged in, or for COM158 to be free (Ctrl+C to stop)…\n";
    const QString held = "COM158 (DEVICE) at 9600 baud: not probed: held by sleep (PID1)\n";
    const QString found = "COM158 (DEVICE) at 9600 baud: found scan tool!\n"
                          "Scan tool found on COM158 (DEVICE) at 9600 baud.\n";
    QTest::newRow("held by its lock file")
        << "lock" << true << false << false << advice + waiting + held + waitingForIt + found
        << "";
    // A holder found to be gpsd brings its remedy with it.
    QTest::newRow("held open")
        << "open" << true << false << false
        << advice + waiting +
               "COM158 (DEVICE) at 9600 baud: not probed: held by gpsd (PID1): gpsd, the GPS "
               "service, takes USB serial adapters that may be GPS receivers: stop it (sudo "
               "systemctl stop gpsd.socket gpsd), or set USBAUTO=\"false\" in "
               "/etc/default/gpsd.\n" +
               waitingForIt + found
        << "";
    // The first holder lets go, a second takes the port as the search opens it, and the search
    // waits once more.
    QTest::newRow("taken again as it was freed")
        << "lock" << true << true << false
        << advice + waiting + held + waitingForIt +
               "COM158 (DEVICE) at 9600 baud: not probed: held by sleep (PID2)\n" + waitingForIt +
               found
        << "";
    // Held from the start: the port is there at once, so there is no advice and no first waiting
    // line.
    QTest::newRow("held when the search starts")
        << "lock" << false << false << false << held + waitingForIt + found << "";
    // Only the last probe of the port is in the document.
    QTest::newRow("JSON")
        << "lock" << true << true << true
        << R"({"found":[{"device":"DEVICE","port":"COM158","rate":9600,"stableName":""}],)"
           R"("interrupted":false,"probes":[{"device":"DEVICE","port":"COM158","rate":9600,)"
           R"("reason":"","stableName":"","verdict":"found"}]})"
        << waiting + waitingForIt + waitingForIt;
}

void TestCommandLine::waitProbesAHeldPortOnceItIsFree() {
    // As ModemManager or gpsd do for a few seconds: another program has the port as it is
    // plugged in. Its holders are looked for through the machine's /proc, which shows this
    // test's children; their locks are the tree's.
    QFETCH(QString, holder);
    QFETCH(bool, pluggedIn);
    QFETCH(bool, takenAgain);
    QFETCH(bool, json);
    const QTemporaryDir tree;
    QVERIFY(MakeUdevTree(tree.path()));
    TSystemRoots roots = FakeRoots(tree.path());
    roots.Proc = "/proc";
    const TTakingMap map(roots);
    const QString device = tree.filePath("dev/ttyUSB57");
    // ttyUSB57's lock in the tree's first lock directory.
    const QString lock = roots.LockDirs.value(0) + "/LCK..ttyUSB57";
    TVirtualPort port;
    TScanTool tool(port, {9600});
    TCli cli;
    cli.ports = &map;
    const TQuitSignals quitSignals([&cli] { cli.application.Terminate(); });
    std::unique_ptr<TLockHolder> locked, second;
    std::unique_ptr<TNamedProcess> open;
    QStringList pids;
    const auto holdAndPlugIn = [&] {
        // gpsd holds the port open as a named process; otherwise a lock holder writes the tree's
        // lock.
        if (holder == "open")
            open = std::make_unique<TNamedProcess>("gpsd", port.Path());
        else
            locked = std::make_unique<TLockHolder>(port.Path(), lock);
        // The first holder's PID goes in pids[0], PID1 of the expected output.
        pids.append(QString::number(open ? open->Pid() : locked->Pid()));
        QVERIFY(PlugInUsbTty(tree.path(), 57, port.Path()));
    };
    // Each once the program has printed that it waits: plugged in while held, unless it was
    // there from the start; let go of; let go of by whoever took it again. Should it wait once
    // more, Ctrl+C ends the test.
    std::vector<std::function<void()>> steps;
    if (pluggedIn)
        steps.push_back(holdAndPlugIn);
    else
        holdAndPlugIn();
    // The takeover is armed before letting go, so the retaking happens at the very open that
    // follows.
    steps.push_back([&] {
        if (takenAgain)
            map.Take = [&] {
                second = std::make_unique<TLockHolder>(port.Path(), lock);
                pids.append(QString::number(second->Pid()));
            };
        // Ends the gpsd process or removes the lock file.
        open ? open->End() : locked->Unlock();
    });
    if (takenAgain) steps.push_back([&] { second->Unlock(); });
    std::size_t waits = 0;
    // A wait beyond the steps raises SIGINT, whose status 130 fails the check for 0.
    cli.onWaiting = [&] {
        if (waits < steps.size())
            steps[waits++]();
        else
            ::kill(::getpid(), SIGINT);
    };

    const QStringList arguments{"--search", "--wait", "--rate", "9600"};
    const int status =
        quitSignals.ExitStatus(cli.Run(json ? arguments + QStringList{"--json"} : arguments));
    QCOMPARE(status, 0);
    QFETCH(QString, out);
    QFETCH(QString, err);
    out.replace("DEVICE", device)
        .replace("PID1", "PID " + pids.value(0))
        .replace("PID2", "PID " + pids.value(1));
    if (json)
        QCOMPARE(QJsonDocument::fromJson(cli.out.toUtf8()).toJson(QJsonDocument::Compact),
                 out.toUtf8());
    else
        QCOMPARE(cli.out, out);
    QCOMPARE(cli.err, err);
}

namespace {

// The user presses Ctrl+C while the command asks the device map about `device`: a SIGINT to
// this process, delivered before the map answers. It notes the devices opened, which are asked
// for by number just before.
class TInterruptingMap : public TStaticDeviceMap {
public:
    TInterruptingMap(QList<TDeviceValue> values, QString device)
        : TStaticDeviceMap(std::move(values)), FDevice(std::move(device)) {}

    QString DeviceOf(int comNumber) const override {
        // Opened records each device asked for, in order, before any signal.
        const QString device = TStaticDeviceMap::DeviceOf(comNumber);
        Opened.append(device);
        // raise returns only after the handler has run, so the signal is already caught before the
        // map answers.
        if (device == FDevice) ::raise(SIGINT);
        return device;
    }
    QList<TPortIdentity> IdentitiesOf(const QStringList& devices) const override {
        // Listing asks for the identities of all devices at once, so the signal comes before any
        // is returned.
        if (devices.contains(FDevice)) ::raise(SIGINT);
        return TStaticDeviceMap::IdentitiesOf(devices);
    }

    mutable QStringList Opened;

private:
    QString FDevice;
};

}  // namespace

void TestCommandLine::aSignalIsHonouredAtOnce_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("openedPorts");
    QTest::addColumn<QString>("out");
    // The search asks for COM1 and COM2 by number, the signal comes with COM2, and only the
    // interrupted line is printed.
    QTest::newRow("during the group's opens")
        << "--search" << 2 << "Search interrupted; no scan tool found so far.\n";
    // Listing opens no device, so none is recorded, and the interrupted list prints nothing.
    QTest::newRow("during the listing") << "--list" << 0 << "";
}

void TestCommandLine::aSignalIsHonouredAtOnce() {
    QFETCH(QString, command);
    QFETCH(int, openedPorts);
    std::vector<std::unique_ptr<TVirtualPort>> ports;
    std::vector<std::unique_ptr<TScanTool>> devices;
    QList<TDeviceValue> values;
    QStringList paths;
    for (int com = 1; com <= 4; ++com) {
        ports.push_back(std::make_unique<TVirtualPort>());
        // Every port has a tool answering at 38400, so any probe sent would be heard.
        devices.push_back(std::make_unique<TScanTool>(*ports.back(), QList<int>{38400}));
        paths.append(ports.back()->Path());
        values.append({paths.back(), QStringLiteral("COM%1").arg(com)});
    }
    TCli cli;
    // The signal comes with COM2's device.
    const TInterruptingMap map(values, paths[1]);
    cli.ports = &map;
    const TQuitSignals quitSignals([&cli] { cli.application.Terminate(); });

    // 130, the status of SIGINT, for both commands.
    QCOMPARE(quitSignals.ExitStatus(cli.Run({command})), 130);
    QFETCH(QString, out);
    QCOMPARE(cli.out, out);
    // No port opened after the signal, nothing written to those opened before it, no wait.
    QCOMPARE(map.Opened, paths.mid(0, openedPorts));
    QCOMPARE(cli.waited.count(), 0);
    for (std::size_t i = 0; i < ports.size(); ++i) {
        QVERIFY(devices[i]->HeardNothing());
        QCOMPARE(LocksOf(ports[i]->Path()), QStringList());
    }
}

void TestCommandLine::closedStandardDescriptors() {
    // As `orvinto --bogus <&- >&- 2>&-` starts it: what the program opens must not become its
    // output, nor its output decide its exit status.
    QProcess program;
    // Runs in the child before exec, leaving descriptors 0, 1 and 2 closed.
    program.setChildProcessModifier([] {
        for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::close(fd);
    });
    program.start(kProgram, {"--bogus"});
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 2);
}

QTEST_MAIN(TestCommandLine)
#include "test_commandline.moc"
