// The terminal commands through the real code: the program's own entry for what needs no port,
// and the same command line on a device map of virtual ports for the searches.

#include <signal.h>
#include <unistd.h>
#include <QSerialPort>
#include <QtTest>

#include "application.h"
#include "commandline.h"
#include "devicemap.h"
#include "lockfiles.h"
#include "lockholder.h"
#include "quitsignals.h"
#include "recordedboxes.h"
#include "scantool.h"
#include "virtualport.h"

namespace {

const QString kProgram = QStringLiteral(ORVINTO_PROGRAM);

// The command line run in this process on ports of the test's own.
struct TCli {
    explicit TCli(QList<TRegistryValue> values = {}) : map(std::move(values)) {}

    int Run(const QStringList& arguments) {
        out.clear();
        err.clear();
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        TTerminal terminal{application, map, outStream, errStream};
        return RunTerminalCommand(QStringList{kProgram} + arguments, terminal);
    }

    QJsonObject Json(const QStringList& arguments, int* status = nullptr) {
        const int s = Run(arguments + QStringList{"--json"});
        if (status) *status = s;
        return QJsonDocument::fromJson(out.toUtf8()).object();
    }

    TRecordedBoxes boxes;
    TApplication application{kProgram, boxes};
    TStaticDeviceMap map;
    QString out, err;
};

// "COM3@9600=found" for each probe of a JSON report, in its order.
QStringList Verdicts(const QJsonObject& report) {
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
    void usageErrors_data();
    void usageErrors();
    void listShowsThePortsInTheWindowsOrder();
    void listNamesWhoHoldsAPort_data();
    void listNamesWhoHoldsAPort();
    void noAnswerWhenThePortsCannotBeLookedFor_data();
    void noAnswerWhenThePortsCannotBeLookedFor();
    void toolAt9600AmongSilentPortsInLines();
    void toolAt9600AmongSilentPortsInJson();
    void heldPortIsReportedAndTheSearchGoesOn();
    void narrowing_data();
    void narrowing();
    void exitStatuses_data();
    void exitStatuses();
    void sameVerdictsOneAtATime();
    void ctrlCEndsTheSearchWithEveryPortClosed();
};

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
                                    << "orvinto: Unknown option 'frobnicate'.\nUsage: orvinto\n";
    QTest::newRow("bad rate") << QStringList{"--search", "--rate", "19200"} << 2 << QString()
                              << "orvinto: bad rate '19200': 38400 or 9600\nUsage: orvinto\n";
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
    env.remove("WAYLAND_DISPLAY");
    env.insert("QT_QPA_PLATFORM", "xcb");
    program.setProcessEnvironment(env);
    program.start(kProgram, arguments);
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), out);
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(err.startsWith(errStart), qPrintable(err));
    if (errStart.isEmpty()) QCOMPARE(err, QString());
}

void TestCommandLine::usageErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown option") << QStringList{"--search", "-x"} << "Unknown option 'x'.";
    QTest::newRow("rate without value")
        << QStringList{"--search", "--rate"} << "Missing value after '--rate'.";
    QTest::newRow("rate not a number")
        << QStringList{"-s", "-r", "fast"} << "bad rate 'fast': 38400 or 9600";
    QTest::newRow("list and search")
        << QStringList{"--list", "--search"} << "--list and --search do not go together";
    QTest::newRow("port with list")
        << QStringList{"--list", "--port", "COM1"} << "--port goes only with --search";
    QTest::newRow("rate alone") << QStringList{"--rate", "9600"}
                                << "--rate goes only with --search";
    QTest::newRow("one at a time with list")
        << QStringList{"-l", "--one-at-a-time"} << "--one-at-a-time goes only with --search";
    QTest::newRow("json alone") << QStringList{"--json"}
                                << "--json goes only with --list or --search";
    QTest::newRow("argument") << QStringList{"--search", "COM1"} << "unexpected argument 'COM1'";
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
    TScanTool device(port);
    TCli cli({{port.Path(), "COM1"}});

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
    TCli cli({{two.Path(), "COM12"}, {one.Path(), "COM3"}});

    QCOMPARE(cli.Run({"--list"}), 0);
    QCOMPARE(cli.out,
             QStringLiteral("COM3 %1: free\nCOM12 %2: free\n").arg(one.Path(), two.Path()));

    const QJsonObject report = cli.Json({"--list"});
    const QJsonArray ports = report["ports"].toArray();
    QCOMPARE(ports.size(), 2);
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
                                               {"holderProgram", QJsonValue()}}));
    QCOMPARE(ports[1]["port"], QJsonValue("COM12"));
    // Listing speaks to no device.
    QVERIFY(first.Received.isEmpty() && second.Received.isEmpty());
}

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
        terminal.setStandardInputFile(port.Path());
        terminal.start("sleep", {"60"});
        QVERIFY(terminal.waitForStarted());
    }
    const qint64 pid = lockFile ? locked->Pid() : terminal.processId();
    TCli cli({{port.Path(), "COM7"}, {free.Path(), "COM8"}});

    const QJsonArray ports = cli.Json({"--list"})["ports"].toArray();
    QCOMPARE(ports[0]["state"], QJsonValue("held"));
    QCOMPARE(ports[0]["holderPid"], QJsonValue(pid));
    QVERIFY(ports[0]["reason"].toString().startsWith("held by "));
    QCOMPARE(ports[1]["state"], QJsonValue("free"));
    QCOMPARE(cli.Run({"--list"}), 0);
    QVERIFY2(cli.out.startsWith(QStringLiteral("COM7 %1: held by ").arg(port.Path())),
             qPrintable(cli.out));
    QCOMPARE(ports[0]["holderProgram"], QJsonValue("sleep"));
    if (!lockFile) {
        terminal.kill();
        terminal.waitForFinished();
    }
}

void TestCommandLine::noAnswerWhenThePortsCannotBeLookedFor_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("status");
    QTest::newRow("list") << "--list" << 1;
    QTest::newRow("search") << "--search" << 3;
}

void TestCommandLine::noAnswerWhenThePortsCannotBeLookedFor() {
    // No sysfs: "No serial ports found." would be a wrong answer.
    QFETCH(QString, command);
    QFETCH(int, status);
    const QTemporaryDir noSysfs;
    const TSystemDeviceMap map({noSysfs.path(), "/proc", "/dev"});
    TRecordedBoxes boxes;
    TApplication application{kProgram, boxes};
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    TTerminal terminal{application, map, outStream, errStream};

    QCOMPARE(RunTerminalCommand({kProgram, command}, terminal), status);
    QCOMPARE(out, QString());
    QCOMPARE(err, QStringLiteral("orvinto: Cannot list the serial ports: %1/class/tty cannot be "
                                 "read (No such file or directory).\n")
                      .arg(noSysfs.path()));
}

void TestCommandLine::toolAt9600AmongSilentPortsInLines() {
    TVirtualPort one, two, three;
    TScanTool silentOne(one), silentTwo(two), tool(three, {9600});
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
    QCOMPARE(tool.AllReceived(), QByteArray("\rAT@1\r\rAT@1\r"));
}

void TestCommandLine::toolAt9600AmongSilentPortsInJson() {
    TVirtualPort one, two;
    TScanTool silent(one), tool(two, {9600});
    TCli cli({{one.Path(), "COM1"}, {two.Path(), "COM2"}});

    int status = -1;
    const QJsonObject report = cli.Json({"--search"}, &status);
    QCOMPARE(status, 0);
    QCOMPARE(report.keys(), (QStringList{"found", "interrupted", "probes"}));
    QCOMPARE(report["interrupted"], QJsonValue(false));
    const QJsonObject found{{"port", "COM2"}, {"device", two.Path()}, {"rate", 9600}};
    QCOMPARE(report["found"].toArray(), QJsonArray{found});
    const QJsonArray probes = report["probes"].toArray();
    QCOMPARE(probes.size(), 4);
    QCOMPARE(probes[0].toObject(), (QJsonObject{{"port", "COM1"},
                                                {"device", one.Path()},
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
    const TLockHolder holder(held.Path());
    TCli cli({{held.Path(), "COM1"}, {free.Path(), "COM2"}});

    int status = -1;
    const QJsonObject report = cli.Json({"--search", "--rate", "38400"}, &status);
    QCOMPARE(status, 0);
    QCOMPARE(Verdicts(report), (QStringList{"COM1@38400=not-probed", "COM2@38400=found"}));
    const QString reason = report["probes"][0]["reason"].toString();
    QVERIFY2(reason.startsWith("held by "), qPrintable(reason));
    QVERIFY(heldDevice.Received.isEmpty());
    QCOMPARE(cli.boxes.Lines, QStringList());
}

void TestCommandLine::narrowing_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("verdicts");
    QTest::newRow("port by name, any case")
        << QStringList{"--port", "com2"} << QStringList{"COM2@38400=nothing", "COM2@9600=found"};
    QTest::newRow("rate") << QStringList{"--rate", "9600"}
                          << QStringList{"COM1@9600=nothing", "COM2@9600=found",
                                         "COM3@9600=nothing"};
    QTest::newRow("ports in the listing's order, rates in the search's")
        << QStringList{"-p", "COM3", "-p", "COM1", "-r", "9600", "-r", "38400"}
        << QStringList{"COM1@38400=nothing", "COM3@38400=nothing", "COM1@9600=nothing",
                       "COM3@9600=nothing"};
    QTest::newRow("port by device path and rate")
        << QStringList{"--port", "DEVICE2", "--rate", "38400"} << QStringList{"COM2@38400=nothing"};
}

void TestCommandLine::narrowing() {
    QFETCH(QStringList, arguments);
    TVirtualPort one, two, three;
    TScanTool silentOne(one), tool(two, {9600}), silentThree(three);
    TCli cli({{one.Path(), "COM1"}, {two.Path(), "COM2"}, {three.Path(), "COM3"}});

    QFETCH(QStringList, verdicts);
    arguments.replaceInStrings("DEVICE2", two.Path());
    QCOMPARE(Verdicts(cli.Json(QStringList{"--search"} + arguments)), verdicts);
}

void TestCommandLine::exitStatuses_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    QTest::newRow("found") << "tool" << 0 << QString();
    QTest::newRow("found beside a missing port")
        << "tool missing" << 0 << "missing: no such device";
    QTest::newRow("nothing") << "silent" << 1 << QString();
    QTest::newRow("no ports") << "" << 1 << QString();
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
    QList<TRegistryValue> values;
    for (const QString& kind : setup.split(u' ', Qt::SkipEmptyParts)) {
        const QString com = QStringLiteral("COM%1").arg(values.size() + 1);
        if (kind == "missing") {
            values.append({QStringLiteral("/dev/orvinto-no-such-device"), com});
            continue;
        }
        auto& port = ports.emplace_back(std::make_unique<TVirtualPort>());
        auto& device = devices.emplace_back(
            std::make_unique<TScanTool>(*port, kind == "tool" ? QList<int>{9600} : QList<int>{}));
        if (kind == "held") holder = std::make_unique<TLockHolder>(port->Path());
        if (kind == "open-elsewhere") {
            elsewhere.setStandardInputFile(port->Path());
            elsewhere.start("sleep", {"60"});
            QVERIFY(elsewhere.waitForStarted());
        }
        if (kind == "unplugged")
            QTimer::singleShot(150, device.get(), [&device] { device->Unplug(); });
        values.append({port->Path(), com});
    }
    TCli cli(values);

    int actual = -1;
    QElapsedTimer clock;
    clock.start();
    const QJsonObject report = cli.Json({"--search", "--rate", "9600"}, &actual);
    QCOMPARE(actual, status);
    if (values.isEmpty()) QVERIFY2(clock.elapsed() < 200, "with no ports, nothing to wait for");
    QStringList reasons;
    for (const QJsonValue& probe : report["probes"].toArray())
        if (!probe["reason"].toString().isEmpty()) reasons.append(probe["reason"].toString());
    QCOMPARE(reasons.size(), reason.isEmpty() ? 0 : 1);
    if (!reason.isEmpty())
        QVERIFY2(reasons.first().startsWith(reason), qPrintable(reasons.first()));
    elsewhere.kill();
    elsewhere.waitForFinished();
}

void TestCommandLine::sameVerdictsOneAtATime() {
    // Every kind of device at once, so that a reply credited to a neighbour shows as well.
    TReply late;
    late.delayMs = 1000;  // after its probe's last wait
    TReply split;
    split.chunk = 3;
    split.gapMs = 15;
    TVirtualPort silent, at9600, both, slow, pieces;
    TScanTool silentDevice(silent), at9600Device(at9600, {9600}), bothDevice(both, {38400, 9600}),
        slowDevice(slow, {38400, 9600}, late), piecesDevice(pieces, {38400}, split);
    TCli cli({{silent.Path(), "COM1"},
              {at9600.Path(), "COM2"},
              {both.Path(), "COM3"},
              {slow.Path(), "COM4"},
              {pieces.Path(), "COM5"}});

    const QStringList expected{"COM1@38400=nothing", "COM2@38400=nothing", "COM3@38400=found",
                               "COM4@38400=nothing", "COM5@38400=found",   "COM1@9600=nothing",
                               "COM2@9600=found",    "COM3@9600=found",    "COM4@9600=nothing",
                               "COM5@9600=nothing"};
    QCOMPARE(Verdicts(cli.Json({"--search"})), expected);
    QCOMPARE(Verdicts(cli.Json({"--search", "--one-at-a-time"})), expected);
}

namespace {

// The lock files of `device` in the lock directories.
QStringList LocksOf(const QString& device) {
    QStringList locks;
    for (const QString& dir : {QStringLiteral("/run/lock"), QStringLiteral("/var/lock")})
        for (const QString& name : LockFileNames(device))
            if (QFile::exists(QDir(dir).filePath(name))) locks.append(QDir(dir).filePath(name));
    return locks;
}

}  // namespace

void TestCommandLine::ctrlCEndsTheSearchWithEveryPortClosed() {
    // A real SIGINT to this process, caught as the program's entry catches it.
    TVirtualPort one, two;
    TScanTool first(one), second(two);
    TCli cli({{one.Path(), "COM1"}, {two.Path(), "COM2"}});
    const TQuitSignals quitSignals([&cli] { cli.application.Terminate(); });
    bool lockedWhileProbing = false;
    QTimer::singleShot(200, &cli.application, [&] {
        lockedWhileProbing = !LocksOf(one.Path()).isEmpty() && !LocksOf(two.Path()).isEmpty();
        ::kill(::getpid(), SIGINT);
    });

    QElapsedTimer clock;
    clock.start();
    const int status = quitSignals.ExitStatus(cli.Run({"--search"}));
    QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(status, 130);
    QVERIFY(lockedWhileProbing);
    QCOMPARE(cli.out, QStringLiteral("Search interrupted; no scan tool found so far.\n"));
    for (const TVirtualPort* port : {&one, &two}) {
        QCOMPARE(LocksOf(port->Path()), QStringList());
        QSerialPort again(port->Path());
        QVERIFY2(again.open(QIODevice::ReadWrite), qPrintable(port->Path()));
    }
}

QTEST_MAIN(TestCommandLine)
#include "test_commandline.moc"
