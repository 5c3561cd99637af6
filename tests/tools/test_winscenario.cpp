// The Windows program against the Linux one: orvinto-scenario.exe under Wine and the Linux
// orvinto-scenario, each on the same simulated devices, print the same bytes, once the device in
// parentheses that the Linux footer adds after a port is taken out. Under Wine, COM<n> is a
// link to the device's pseudo-terminal (tools/wine-run --port), or to nothing for a port whose
// device is missing. Needs root and the Windows build: scripts/windows runs it with
// ORVINTO_WINDOWS_BUILD set; without it, it is skipped.

#include <QtTest>

#include <functional>
#include <memory>

#include "portwords.h"
#include "scantool.h"
#include "virtualport.h"

namespace {

// Where the Linux map sends a port whose device is missing.
const QByteArray kNoSuchDevice = "/dev/orvinto-no-such-device";

// The devices of one run, made anew for each program: a device may be unplugged by the run.
struct TBench {
    struct TPort {
        int Com;
        std::unique_ptr<TVirtualPort> Port;  // none: the port's device is missing
        std::unique_ptr<TScanTool> Device;
    };
    std::vector<TPort> Ports;

    TScanTool& Add(int com, QList<int> rates = {}, TReply reply = {}) {
        auto port = std::make_unique<TVirtualPort>();
        auto device = std::make_unique<TScanTool>(*port, std::move(rates), std::move(reply));
        TScanTool& made = *device;
        Ports.push_back({com, std::move(port), std::move(device)});
        return made;
    }
    void AddMissing(int com) { Ports.push_back({com, nullptr, nullptr}); }
    QList<TVirtualPort*> Present() const {
        QList<TVirtualPort*> present;
        for (const TPort& p : Ports)
            if (p.Port) present.append(p.Port.get());
        return present;
    }
};

using TBuild = std::function<void(TBench&)>;

QByteArray WaitFor(QProcess& process, const QByteArray& who) {
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 120000)) {
        process.kill();
        process.waitForFinished();
        return who + " timed out";
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return who + " failed (" + QByteArray::number(process.exitCode()) +
               "): " + process.readAllStandardError();
    return process.readAllStandardOutput();
}

}  // namespace

class TestWinScenario : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void sameOutput_data();
    void sameOutput();
    void unmappedPort();

private:
    QString FBuild;
    QProcess FXvfb;
    QString FDisplay;
    QTemporaryDir FLinks;

    QByteArray Linux(const TBench& bench);
    QByteArray Windows(const TBench& bench, const QString& key = {});
    QByteArray Wine(const QStringList& arguments);
};

void TestWinScenario::initTestCase() {
    FBuild = qEnvironmentVariable("ORVINTO_WINDOWS_BUILD");
    if (FBuild.isEmpty())
        QSKIP("no Windows build given (ORVINTO_WINDOWS_BUILD): scripts/windows runs this");
    QVERIFY2(QFile::exists(FBuild + "/bin/orvinto-scenario.exe"), qPrintable(FBuild));
    QVERIFY(FLinks.isValid());
    // Wine shows the runner's window: an X server of the test's own, on a display it picks.
    FXvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    QVERIFY(FXvfb.waitForStarted());
    QVERIFY(QTest::qWaitFor([this] { return FXvfb.canReadLine(); }, 10000));
    FDisplay = ":" + QString::fromLatin1(FXvfb.readLine()).trimmed();
}

void TestWinScenario::cleanupTestCase() {
    if (FXvfb.state() == QProcess::NotRunning) return;
    FXvfb.terminate();
    FXvfb.waitForFinished();
}

QByteArray TestWinScenario::Linux(const TBench& bench) {
    QByteArray map;
    for (const TBench::TPort& p : bench.Ports)
        map += (p.Port ? p.Port->Path().toUtf8() : kNoSuchDevice) + "\tCOM" +
               QByteArray::number(p.Com) + "\n";
    QTemporaryFile file;
    if (!file.open()) return "cannot write the map";
    file.write(map);
    file.close();
    QProcess runner;
    StartOnPorts(runner, QStringLiteral(ORVINTO_SCENARIO), {file.fileName()}, bench.Present());
    QByteArray out = WaitFor(runner, "orvinto-scenario");
    // Windows names no device beside a port, and has its own places to look for a missing one.
    for (const TVirtualPort* port : bench.Present()) out.replace(" (" + port->Path().toUtf8() + ")", "");
    out.replace(" (" + kNoSuchDevice + ")", "");
    for (const bool portsFound : {false, true})
        out.replace(QByteArray::fromStdString(NotFoundAdvice(TMachine::Linux, portsFound)),
                    QByteArray::fromStdString(NotFoundAdvice(TMachine::Windows, portsFound)));
    out.replace(QByteArray::fromStdString(MissingRemedy(TMachine::Linux)),
                QByteArray::fromStdString(MissingRemedy(TMachine::Windows)));
    return out;
}

QByteArray TestWinScenario::Windows(const TBench& bench, const QString& key) {
    QStringList arguments;
    for (const TBench::TPort& p : bench.Ports) {
        // The same link for a COM number in every case, so that Wine is restarted only when
        // the ports themselves change.
        const QString link = FLinks.filePath("com" + QString::number(p.Com));
        QFile::remove(link);
        if (!QFile::link(p.Port ? p.Port->Path() : FLinks.filePath("nothing"), link))
            return "cannot link " + link.toUtf8();
        arguments << "--port" << "COM" + QString::number(p.Com) + "=" + link;
    }
    arguments << "--" << FBuild + "/bin/orvinto-scenario.exe";
    if (!key.isEmpty()) arguments << key;
    return Wine(arguments);
}

QByteArray TestWinScenario::Wine(const QStringList& arguments) {
    QProcess wine;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ORVINTO_WINEPREFIX", FBuild + "/wine");
    wine.setProcessEnvironment(environment);
    wine.start(QStringLiteral(ORVINTO_WINE_RUN), QStringList{"--display", FDisplay} + arguments);
    return WaitFor(wine, "wine-run");
}

void TestWinScenario::sameOutput_data() {
    QTest::addColumn<TBuild>("build");
    // The first four share their ports, and so one start of Wine.
    QTest::newRow("silent ports") << TBuild([](TBench& b) {
        b.Add(1);
        b.Add(3);
    });
    QTest::newRow("a tool at 38400") << TBuild([](TBench& b) {
        b.Add(1, {38400});
        b.Add(3);
    });
    QTest::newRow("a tool at 9600") << TBuild([](TBench& b) {
        b.Add(1);
        b.Add(3, {9600});
    });
    QTest::newRow("a reply in pieces") << TBuild([](TBench& b) {
        TReply pieces;
        pieces.text = "\r\n?\r\nmarLOVentics\r\n>";
        pieces.chunk = 3;
        pieces.gapMs = 10;
        b.Add(1);
        b.Add(3, {38400, 9600}, pieces);
    });
    // Reported once, from the message loop, and the search goes on; the port's device is then
    // missing.
    QTest::newRow("a device unplugged mid-probe") << TBuild([](TBench& b) {
        b.Add(1);
        TScanTool& tool = b.Add(3, {38400});
        tool.OnCommand = [&tool](int) {
            QTimer::singleShot(0, &tool, [&tool] { tool.Unplug(); });
        };
    });
    // The footer then says which port was missing, in each system's words.
    QTest::newRow("a missing port, and no answer") << TBuild([](TBench& b) {
        b.AddMissing(2);
        b.Add(3);
    });
    QTest::newRow("a missing port") << TBuild([](TBench& b) {
        b.AddMissing(2);
        TReply pieces;
        pieces.chunk = 3;
        pieces.gapMs = 10;
        b.Add(10, {9600}, pieces);
    });
}

void TestWinScenario::sameOutput() {
    QFETCH(TBuild, build);
    TBench onWindows, onLinux;
    build(onWindows);
    const QByteArray fromWindows = Windows(onWindows);
    build(onLinux);
    const QByteArray fromLinux = Linux(onLinux);
    QVERIFY2(fromLinux.startsWith("title: Orvinto "), fromLinux.constData());
    QCOMPARE(fromWindows, fromLinux);
}

// A port the registry lists but Windows cannot open by its name: COM9, in a key of the test's
// own, beside a port that is there.
void TestWinScenario::unmappedPort() {
    const QString key = "HKCU\\Software\\Orvinto\\Tests\\Scenario";
    for (const auto& [name, port] : {std::pair{"\\Device\\Serial8", "COM9"},
                                     std::pair{"\\Device\\Serial9", "COM10"}}) {
        const QByteArray said = Wine({"reg", "add", key, "/v", name, "/d", port, "/f"});
        QVERIFY2(!said.startsWith("wine-run "), said.constData());
    }
    TBench onWindows, onLinux;
    for (TBench* bench : {&onWindows, &onLinux}) {
        bench->AddMissing(9);
        bench->Add(10, {38400});
    }
    // COM9 is not given to Wine at all; COM2 keeps its place, so Wine is not started again.
    onWindows.Ports.front().Com = 2;
    const QByteArray fromWindows = Windows(onWindows, key);
    Wine({"reg", "delete", key, "/f"});
    const QByteArray fromLinux = Linux(onLinux);
    QVERIFY2(fromLinux.contains("Unable to open"), fromLinux.constData());
    QCOMPARE(fromWindows, fromLinux);
}

QTEST_GUILESS_MAIN(TestWinScenario)
#include "test_winscenario.moc"
