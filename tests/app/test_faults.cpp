// Faults and load: the search stays calm, bounded and leak-free whatever the devices do.

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QtTest>

#include "floodingdevice.h"
#include "rig.h"
#include "scantool.h"
#include "virtualport.h"

namespace {

// A field of /proc/self/status, such as VmRSS (in kB) or Threads.
qint64 Status(const QByteArray& field) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    return -1;
}

// AddressSanitizer's quarantine holds freed memory for a while; LeakSanitizer checks instead.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kMeasuresMemory = false;
#else
constexpr bool kMeasuresMemory = true;
#endif

qint64 OpenFiles() {
    return QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot).size();
}

const QString kJoinBox =
    "error: orvinto: Cannot open %1: permission denied. Join the %2 group "
    "(sudo usermod -aG %2 $USER), then log in again.";
const QString kNoGroupBox =
    "error: orvinto: Cannot open %1: permission denied, and no group membership would help: it "
    "belongs to %2, group %3, mode %4.";

// Runs the scenario runner on `port` as an unprivileged user, from a folder that user can reach
// wherever the build tree is; returns its output.
QString RunUnprivileged(TVirtualPort& port) {
    QTemporaryDir dir;
    const QString runner = dir.filePath("orvinto-scenario");
    const QString map = dir.filePath("map");
    if (!QFile::copy(QStringLiteral(ORVINTO_SCENARIO), runner)) return "cannot copy the runner";
    QFile mapFile(map);
    if (!mapFile.open(QIODevice::WriteOnly)) return "cannot write the map";
    mapFile.write(port.Path().toUtf8() + "\tCOM1\n");
    mapFile.close();
    const auto readable = QFile::ReadOwner | QFile::ReadOther;
    QFile::setPermissions(dir.path(), readable | QFile::ExeOwner | QFile::ExeOther);
    QFile::setPermissions(runner, readable | QFile::ExeOwner | QFile::ExeOther);
    QFile::setPermissions(map, readable);

    QProcess process;
    StartOnPorts(process, "setpriv",
                 {"--reuid=65534", "--regid=65534", "--clear-groups", runner, map}, {&port});
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000))
        return "timed out";
    if (process.exitCode() != 0) return "failed: " + process.readAllStandardError();
    return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace

class TestFaults : public QObject {
    Q_OBJECT
private slots:
    void portVanishedAfterTheListing();
    void failureOfOneConnectionStaysWithIt();
    void floodKeepsTheWaitsAndMemoryBounded();
    void portWithoutAccessEndsTheRunWithTheRemedy_data();
    void portWithoutAccessEndsTheRunWithTheRemedy();
    void fiveHundredProbesLeakNothing();
};

void TestFaults::portVanishedAfterTheListing() {
    // Reached through a link of our own, so that no other pseudo-terminal can take its name.
    TVirtualPort first, vanishing;
    TScanTool device(first);
    const QTemporaryDir dir;
    const QString link = dir.filePath("ttyVanishing");
    QVERIFY(QFile::link(vanishing.Path(), link));
    TRig rig({{first.Path(), "COM1"}, {link, "COM2"}});
    device.OnCommand = [&](int baud) {  // while COM1 is probed, once
        if (baud != 38400) return;
        QTimer::singleShot(0, [&] {
            QFile::remove(link);
            vanishing.Unplug();
        });
    };

    const QString log = rig.Run();
    QVERIFY(log.contains("  Looking on COM2...nothing\n"));
    QVERIFY(!log.contains("found"));
    QCOMPARE(
        rig.Boxes().count("box: orvinto: Unable to open. Specified COM port does not exist"),
        2);
    QCOMPARE(rig.Boxes().count("box: orvinto: COM Port Closed"), 4);
    // The boxes do not say which port was missing; the footer and the port's hint do.
    const QString missing = "COM2 (" + link + ") was missing when Orvinto tried it: its adapter "
                            "was unplugged, or its device has gone; plug it in again, then press "
                            "Start.";
    const QString footer = QString::fromStdString(rig.form->Label1->Caption());
    QVERIFY2(footer.contains(missing), qPrintable(footer));
    const String hint = rig.form->reStatusLog->OnLineHint("  Looking on COM2...nothing");
    QVERIFY2(QString::fromStdString(hint).contains("missing when last tried"), hint.c_str());
    QVERIFY(!QString::fromStdString(rig.form->reStatusLog->OnLineHint("  Looking on COM1..."))
                 .contains("missing"));
}

void TestFaults::failureOfOneConnectionStaysWithIt() {
    // COM1's device is unplugged late in its probe while the program is too busy to notice:
    // the failure is noticed only as the probe ends, and must not touch COM2's connection.
    TVirtualPort failing, answering;
    TScanTool dying(failing);
    TScanTool tool(answering, {38400, 9600});
    const QTemporaryDir dir;
    const QString link = dir.filePath("ttyFailing");  // a name no other pseudo-terminal takes
    QVERIFY(QFile::link(failing.Path(), link));
    TRig rig({{link, "COM1"}, {answering.Path(), "COM2"}});
    // Once it has heard the probe, 15 ticks (825 ms) of the probe remain: the program is kept
    // busy past them.
    dying.OnCommand = [&](int) {
        QTimer::singleShot(0, &dying, [&] {
            QFile::remove(link);
            dying.Unplug();
            ::usleep(1'000'000);
        });
    };

    const QString log = rig.Run();
    QCOMPARE(log.count("  Looking on COM2...<red>found scan tool!</red>"), 2);
    QCOMPARE(rig.Boxes(),
             (QStringList{"error: Application Error: Device read error",
                          "box: orvinto: Unable to open. Specified COM port does not exist",
                          "box: orvinto: COM Port Closed", "box: orvinto: COM Port Closed"}));
}

void TestFaults::floodKeepsTheWaitsAndMemoryBounded() {
    TVirtualPort port;
    TRig rig({{port.Path(), "COM1"}});
    rig.Run();  // a quiet run first: the allocator and Qt's caches settle
    const qint64 peakBefore = Status("VmHWM");
    // A flood that never stops: each wait still ends, or the search would never return.
    TFloodingDevice device(port, std::numeric_limits<qint64>::max());

    const QString log = rig.Run();
    QVERIFY(log.contains("  Looking on COM1...nothing\n"));
    QVERIFY(!log.contains("found"));
    QVERIFY2(device.Sent() >= 1 << 20, qPrintable(QString::number(device.Sent())));
    const qint64 growth = Status("VmHWM") - peakBefore;
    if (kMeasuresMemory)
        QVERIFY2(growth < 512, qPrintable(QStringLiteral("peak memory grew by %1 kB").arg(growth)));
    QVERIFY(rig.boxes.Lines.empty());
}

void TestFaults::portWithoutAccessEndsTheRunWithTheRemedy_data() {
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("joinHelps");
    QTest::newRow("dialout") << "dialout" << 0660 << true;
    QTest::newRow("uucp, as on Arch") << "uucp" << 0660 << true;
    QTest::newRow("group may only write") << "tty" << 0620 << false;
    QTest::newRow("root's group") << "root" << 0660 << false;
}

void TestFaults::portWithoutAccessEndsTheRunWithTheRemedy() {
    QFETCH(QString, group);
    QFETCH(int, mode);
    QFETCH(bool, joinHelps);
    TVirtualPort port;
    TScanTool device(port);
    const QByteArray path = port.Path().toLocal8Bit();
    if (::geteuid() != 0) {
        // Without root the device stays in its group; only taking all its permissions is left.
        if (joinHelps || group != "tty") QSKIP("only root gives a device to another group");
        QVERIFY(QFile::setPermissions(port.Path(), {}));
        struct stat st {};
        QVERIFY(::stat(path.constData(), &st) == 0);
        TRig rig({{port.Path(), "COM1"}});
        QVERIFY(rig.Run().endsWith("  Looking on COM1"));
        QCOMPARE(rig.Boxes(),
                 QStringList{kNoGroupBox.arg(
                     port.Path(), QString::fromLocal8Bit(::getpwuid(st.st_uid)->pw_name),
                     QString::fromLocal8Bit(::getgrgid(st.st_gid)->gr_name), "0000")});
        return;
    }
    // Root opens any device: the runner runs as an unprivileged user instead.
    const struct group* entry = ::getgrnam(group.toLocal8Bit().constData());
    if (entry == nullptr) QSKIP("this system has no such group");
    QVERIFY(::chown(path.constData(), 0, entry->gr_gid) == 0);
    QVERIFY(::chmod(path.constData(), mode_t(mode)) == 0);

    const QString out = RunUnprivileged(port);
    const QString box =
        joinHelps ? kJoinBox.arg(port.Path(), group)
                  : kNoGroupBox.arg(port.Path(), "root", group,
                                    QStringLiteral("%1").arg(mode, 4, 8, QLatin1Char('0')));
    // The box is the run's end; the footer keeps why, and the remedy, with the port.
    const QString footer = "footer: COM1: " + box.mid(QStringLiteral("error: orvinto: ").size());
    QVERIFY2(out.contains("\n" + box + "\n" + footer + "\nlog:\n"), qPrintable(out));
    QVERIFY(out.endsWith("  Looking on COM1"));
}

void TestFaults::fiveHundredProbesLeakNothing() {
    // Soak only: ticks of 1 ms so that 500 probes take seconds, not minutes.
    TVirtualPort silent, answering;
    TScanTool quiet(silent);
    TReply quick;
    quick.delayMs = 1;
    TScanTool tool(answering, {38400, 9600}, quick);
    TRig rig({{silent.Path(), "COM1"}, {answering.Path(), "COM2"}}, std::chrono::milliseconds(1));
    const auto search = [&rig](int runs) {
        for (int run = 0; run < runs; ++run) rig.form->btnStart->Click();
    };

    search(10);
    const qint64 files = OpenFiles();
    const qint64 threads = Status("Threads");
    const qint64 rss = Status("VmRSS");
    search(125);  // 125 runs of 2 ports in 2 passes: 500 probes
    QCOMPARE(OpenFiles(), files);
    QCOMPARE(Status("Threads"), threads);
    if (kMeasuresMemory) QVERIFY2(Status("VmRSS") - rss < 2048, "memory grew by 2 MB or more");
    QVERIFY(rig.boxes.Lines.empty());
    // And it still finds the tool at both rates. With ticks this short, a busy machine can hold
    // a reply back past its probe, so a few more runs are allowed to show it.
    bool foundTwice = false;
    for (int run = 0; run < 50 && !foundTwice; ++run) {
        search(1);
        foundTwice = rig.Log().count("found scan tool!") == 2;
    }
    QVERIFY(foundTwice);
}

QTEST_MAIN(TestFaults)
#include "test_faults.moc"
