// The COM names a user's Wine prefix gives the machine's ports: Wine's numbering worked out from
// its registry and /dev as its next start will make it, in fake prefixes and /dev trees, and
// nothing at all from a prefix that is missing or cannot be read. Its registry is read in little
// memory however big, and only if it is a regular file: nothing else it leads to is opened.

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtTest>
#include <array>
#include <optional>

#include "faketree.h"
#include "peakmemory.h"
#include "virtualport.h"
#include "wineports.h"

namespace {

// "ttyS0-31" for /dev/ttyS0 to /dev/ttyS31; "rfcomm0" for /dev/rfcomm0.
bool Listed(const QStringList& devices, const QString& path) {
    // Group 1 is the family's name, group 2 its first number and the optional group 3 its last:
    // "ttyS0-31" gives "ttyS", 0 and 31, while "rfcomm0" has no group 3, so its last number is its
    // first, 0.
    static const QRegularExpression kRange(QStringLiteral("^(\\D+)(\\d+)(?:-(\\d+))?$"));
    for (const QString& device : devices) {
        const QRegularExpressionMatch range = kRange.match(device);
        const int first = range.captured(2).toInt();
        const int last = range.hasCaptured(3) ? range.captured(3).toInt() : first;
        // Each number in the range is turned into a path and compared, so "ttyS0-299" tries up to
        // 300 paths for every device the code under test asks about.
        for (int i = first; i <= last; ++i)
            if (path == "/dev/" + range.captured(1) + QString::number(i)) return true;
    }
    return false;
}

// "COM1=/dev/ttyS0 COM5*=/dev/ttyUSB0", a registry value's number marked.
QString Numbering(const QMap<int, TWineComPort>& ports) {
    // QMap iterates in ascending key order, so the string lists COM numbers from lowest to highest
    // whatever order the ports were found in.
    QStringList names;
    for (auto port = ports.cbegin(); port != ports.cend(); ++port)
        names.append(QStringLiteral("COM%1%2=%3")
                         .arg(port.key())
                         .arg(port->Chosen ? "*" : "")
                         .arg(port->Path));
    return names.join(' ');
}

// Every fake machine has these four nodes, and Names reports them in this order.
const QStringList kDevices{"ttyS0", "ttyUSB0", "rfcomm0", "ttyAMA0"};
// What Names returns when the prefix gives no device a name: each device followed by nothing.
const QString kNoNames = QStringLiteral("ttyS0= ttyUSB0= rfcomm0= ttyAMA0=");

// The roots of a machine under `root`: a /dev with kDevices, ttyUSB0 also by a stable name, and
// the Wine prefix root/wine, not made yet.
std::optional<TSystemRoots> FakeMachine(const QTemporaryDir& root) {
    // Device nodes are empty regular files here, which is enough for code that only looks paths
    // up.
    TSystemRoots roots;
    roots.Dev = root.filePath("dev");
    roots.WinePrefix = root.filePath("wine");
    for (const QString& device : kDevices)
        if (!WriteFile(roots.Dev + '/' + device, {})) return std::nullopt;
    // The link's target is relative to dev/serial/by-id, so "../../ttyUSB0" resolves to
    // dev/ttyUSB0 wherever the temporary root is.
    if (!QDir(roots.Dev).mkpath("serial/by-id") ||
        !QFile::link("../../ttyUSB0", roots.Dev + "/serial/by-id/usb-FTDI-if00-port0"))
        return std::nullopt;
    // Any step that fails gives nullopt, which callers check with QVERIFY before using the roots.
    return roots;
}

// "ttyS0=COM1 ttyUSB0=COM5 …": the names that the prefix gives kDevices.
QString Names(const TSystemRoots& roots) {
    // One TWinePorts is built for the roots, and each device is named through it by its full path
    // under the fake /dev.
    const TWinePorts ports(roots);
    QStringList shown;
    for (const QString& device : kDevices)
        shown.append(device + '=' + ports.NameOf(roots.Dev + '/' + device));
    return shown.join(' ');
}

// The opens of one file, as inotify reports them: each before the open returns.
class TOpenWatch {
public:
    // Non-blocking, so the read loop in Opened ends once no events are pending instead of waiting.
    // FWatching is initialised after FInotify because it is declared after it, and it is false if
    // either the instance or the watch could not be made.
    explicit TOpenWatch(const QString& path)
        : FInotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          FWatching(FInotify >= 0 &&
                    ::inotify_add_watch(FInotify, QFile::encodeName(path).constData(), IN_OPEN) >=
                        0) {}
    ~TOpenWatch() {
        if (FInotify >= 0) ::close(FInotify);
    }
    TOpenWatch(const TOpenWatch&) = delete;
    TOpenWatch& operator=(const TOpenWatch&) = delete;

    bool Watching() const { return FWatching; }
    // Whether the file was opened since the last look.
    bool Opened() {
        // 4096 bytes holds many events, and the loop below reads until none are left, so each call
        // drains everything reported since the last one.
        std::array<char, 4096> events{};
        bool opened = false;
        while (::read(FInotify, events.data(), events.size()) > 0) opened = true;
        return opened;
    }

private:
    int FInotify;
    bool FWatching;
};

// Puts a line of `bytes` NULs after the header of the registry file at `path`, as a hole that
// takes no disk.
bool InsertHole(const QString& path, qint64 bytes) {
    // The header line is kept, everything from the second line on is moved past a gap of `bytes`,
    // and the gap reads back as NULs.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return false;
    const QByteArray text = file.readAll();
    // With the header "WINE REGISTRY Version 2\n", rest is 24. With no newline at all, indexOf
    // gives -1 and rest is 0, and the rest > 0 check below makes the call fail.
    const qsizetype rest = text.indexOf('\n') + 1;
    const QByteArray after = '\n' + text.sliced(rest);
    // Shrinking to the header and then seeking past the end leaves a gap that is never written;
    // the newline at the front of `after` ends the NUL line before the next key.
    return rest > 0 && file.resize(rest) && file.seek(rest + bytes) &&
           file.write(after) == after.size();
}

// Far bigger than any registry, and read in less memory than a quarter of it.
constexpr qint64 kHugeBytes = 64 * 1024 * 1024;
// 16 * 1024 KiB is 16 MiB, a quarter of kHugeBytes' 64 MiB.
constexpr qint64 kLittleMemoryKiB = 16 * 1024;

}  // namespace

class TestWinePorts : public QObject {
    Q_OBJECT
private slots:
    void numbering_data();
    void numbering();
    void namesFromAPrefix_data();
    void namesFromAPrefix();
    void onlyRegularFilesOpened_data();
    void onlyRegularFilesOpened();
    void hugeRegistryFiles_data();
    void hugeRegistryFiles();
    void theUsersPrefix();
};

void TestWinePorts::numbering_data() {
    QTest::addColumn<QStringList>("registry");  // "NAME=DATA"
    QTest::addColumn<QStringList>("devices");   // under /dev
    QTest::addColumn<QString>("numbering");
    QTest::newRow("the families in order")
        << QStringList() << QStringList{"ttyACM0", "ttyUSB0-1", "ttyS0-1"}
        << "COM1=/dev/ttyS0 COM2=/dev/ttyS1 COM3=/dev/ttyUSB0 COM4=/dev/ttyUSB1 COM5=/dev/ttyACM0";
    // 32 ttyS devices take COM1 to COM32, so the USB adapter, whose family comes after, gets
    // COM33.
    QTest::newRow("the serial core's 32 slots before a USB adapter")
        << QStringList() << QStringList{"ttyS0-31", "ttyUSB0"} << [] {
               QStringList names;
               for (int i = 0; i < 32; ++i)
                   names.append(QStringLiteral("COM%1=/dev/ttyS%2").arg(i + 1).arg(i));
               return names.join(' ') + " COM33=/dev/ttyUSB0";
           }();
    // ttyS1 is missing, so ttyS2 gets no number. ttyUSB0 is missing, so ttyUSB1 gets none. ttyACM0
    // follows ttyS0 as COM2.
    QTest::newRow("a family ends at its first missing number")
        << QStringList() << QStringList{"ttyS0", "ttyS2", "ttyUSB1", "ttyACM0"}
        << "COM1=/dev/ttyS0 COM2=/dev/ttyACM0";
    // The registry's values take COM1 and COM2, and the families fill COM3 on. ttyUSB0 is named by
    // COM1 and also keeps a number in its family as COM5.
    QTest::newRow("the registry's numbers first, the families in the free ones")
        << QStringList{"COM2=/dev/serial/by-id/usb-FTDI-if00-port0", "COM1=/dev/ttyUSB0"}
        << QStringList{"ttyS0-1", "ttyUSB0"}
        << "COM1*=/dev/ttyUSB0 COM2*=/dev/serial/by-id/usb-FTDI-if00-port0 COM3=/dev/ttyS0 "
           "COM4=/dev/ttyS1 COM5=/dev/ttyUSB0";
    // rfcomm0, rfcomm1 and ttyAMA0 all exist, yet only the registry's COM7 names one of them. The
    // ttyUSB family starts at COM1.
    QTest::newRow("Bluetooth and on-board UARTs only by the registry")
        << QStringList{"COM7=/dev/rfcomm0"} << QStringList{"rfcomm0-1", "ttyAMA0", "ttyUSB0"}
        << "COM1=/dev/ttyUSB0 COM7*=/dev/rfcomm0";
    // Only com3, COM05 and COM6x are expected to count: the lower case name, the leading zero and
    // the trailing letter are all accepted. COM0, COM256, a negative number, other names, "@" and
    // a number too large for any integer are all expected to be passed over.
    QTest::newRow("value names as Wine reads them")
        << QStringList{"com3=/dev/a",   "COM05=/dev/b",         "COM6x=/dev/c", "COM0=/dev/d",
                       "COM256=/dev/e", "COM-1=/dev/f",         "LPT1=/dev/g",  "COM=/dev/h",
                       "@=/dev/i",      "COM99999999999=/dev/j"}
        << QStringList() << "COM3*=/dev/a COM5*=/dev/b COM6*=/dev/c";
    // COM1 is taken by the empty value but not listed in the numbering, so ttyS0 moves on to COM2.
    QTest::newRow("an empty value takes its number and maps nothing")
        << QStringList{"COM1="} << QStringList{"ttyS0"} << "COM2=/dev/ttyS0";
    QTest::newRow("a path Wine cannot hold takes no number")
        << QStringList{"COM1=/dev/" + QString(300, 'x')} << QStringList{"ttyS0"}
        << "COM1=/dev/ttyS0";
    // The registry holds COM1 and the ttyS family fills COM2 to COM256 with ttyS0 to ttyS254.
    // ttyS255 on and the later ttyUSB0 are left without a number.
    QTest::newRow("no more than 256")
        << QStringList{"COM1=/dev/ttyUSB0"} << QStringList{"ttyS0-299", "ttyUSB0"} << [] {
               QStringList names{"COM1*=/dev/ttyUSB0"};
               for (int i = 2; i <= 256; ++i)
                   names.append(QStringLiteral("COM%1=/dev/ttyS%2").arg(i).arg(i - 2));
               return names.join(' ');
           }();
}

void TestWinePorts::numbering() {
    QFETCH(QStringList, registry);
    QFETCH(QStringList, devices);
    QFETCH(QString, numbering);
    QList<TWineRegString> values;
    for (const QString& value : registry)
        values.append({value.section('=', 0, 0), value.section('=', 1)});
    QCOMPARE(
        Numbering(WineComPorts(values, [&](const QString& path) { return Listed(devices, path); })),
        numbering);
}

void TestWinePorts::namesFromAPrefix_data() {
    QTest::addColumn<QString>("prefix");  // what the prefix is
    QTest::addColumn<QString>("names");   // of /dev/ttyS0, ttyUSB0, rfcomm0 and ttyAMA0
    // COM5 reaches ttyUSB0 through its by-id link. ttyS0 gets COM1 from its family, and ttyUSB0
    // keeps the COM5 name from the registry.
    QTest::newRow("registry values, one through a stable name")
        << "registry"
        << "ttyS0=COM1 ttyUSB0=COM5 rfcomm0=COM7 ttyAMA0=";
    // Without registry values, rfcomm0 and ttyAMA0 are unnamed, since only the registry maps those
    // families.
    QTest::newRow("no values: the families") << "families"
                                             << "ttyS0=COM1 ttyUSB0=COM2 rfcomm0= ttyAMA0=";
    // Wine replaces com1 and com2 at its next start, and leaves com40 and com41 as they are.
    QTest::newRow("links in dosdevices") << "links"
                                         << "ttyS0=COM1 ttyUSB0=COM2 rfcomm0=COM40 ttyAMA0=";
    // In each of these rows the prefix cannot be read as a whole, so dosdevices links that would
    // name rfcomm0 are expected to give nothing.
    QTest::newRow("none given") << "" << kNoNames;
    QTest::newRow("missing") << "missing" << kNoNames;
    QTest::newRow("a file, not a folder") << "file" << kNoNames;
    QTest::newRow("no system.reg, links alone") << "no registry" << kNoNames;
    QTest::newRow("system.reg a folder") << "registry folder" << kNoNames;
    QTest::newRow("system.reg garbage, with links") << "garbage" << kNoNames;
    QTest::newRow("system.reg a link to /dev/zero, with links") << "zero" << kNoNames;
    QTest::newRow("system.reg a link to itself, with links") << "link loop" << kNoNames;
}

void TestWinePorts::namesFromAPrefix() {
    QFETCH(QString, prefix);
    QFETCH(QString, names);
    const QTemporaryDir root;
    std::optional<TSystemRoots> roots = FakeMachine(root);
    QVERIFY(roots);
    const QString wine = roots->WinePrefix;
    // Makes the symbolic link dosdevices/<com> to `target`, the form Wine uses for its drive and
    // port names.
    const auto link = [&](const QString& com, const QString& target) {
        return QFile::link(target, wine + "/dosdevices/" + com);
    };
    if (prefix == "registry") {
        QVERIFY(WriteWinePrefix(wine,
                                "\"COM5\"=\"/dev/serial/by-id/usb-FTDI-if00-port0\"\n"
                                "\"COM7\"=\"/dev/rfcomm0\"\n"));
    } else if (prefix == "families") {
        QVERIFY(WriteWinePrefix(wine));
    } else if (prefix == "links") {
        QVERIFY(WriteWinePrefix(wine));
        // The "c:" drive link sits among the port links and is expected not to be taken for a
        // port.
        QVERIFY(link("com1", "/dev/ttyUSB0") && link("com2", "/dev/ttyAMA0") &&
                link("com40", "/dev/rfcomm0") && link("com41", "/dev/ttyUSB0") &&
                link("c:", "../drive_c"));
    } else if (prefix == "file") {
        QVERIFY(WriteFile(wine, "WINE REGISTRY Version 2\n"));
    } else if (prefix == "no registry") {
        QVERIFY(QDir().mkpath(wine + "/dosdevices") && link("com40", "/dev/rfcomm0"));
    } else if (prefix == "registry folder") {
        QVERIFY(QDir().mkpath(wine + "/system.reg") && QDir().mkpath(wine + "/dosdevices"));
    } else if (prefix == "garbage") {
        QVERIFY(WriteFile(wine + "/system.reg", QByteArray(4096, '\xff')));
        QVERIFY(QDir().mkpath(wine + "/dosdevices") && link("com40", "/dev/rfcomm0"));
    } else if (prefix == "link loop" || prefix == "zero") {
        QVERIFY(QDir().mkpath(wine + "/dosdevices") && link("com40", "/dev/rfcomm0"));
        // For "link loop", system.reg points at itself, so opening it fails on too many levels of
        // links.
        QVERIFY(QFile::link(prefix == "zero" ? "/dev/zero" : "system.reg", wine + "/system.reg"));
    }
    // The machine is built first and only its prefix path is cleared, so "none given" differs from
    // "missing" only in the empty path.
    if (prefix.isEmpty()) roots->WinePrefix.clear();
    QCOMPARE(Names(*roots), names);
}

void TestWinePorts::onlyRegularFilesOpened_data() {
    QTest::addColumn<QString>("registry");  // what system.reg is
    QTest::addColumn<QString>("names");
    QTest::addColumn<bool>("opened");  // what system.reg leads to
    QTest::newRow("a link to a serial device") << "device" << kNoNames << false;
    QTest::newRow("a FIFO") << "fifo" << kNoNames << false;
    QTest::newRow("a link to a regular file, which is read")
        << "regular"
        << "ttyS0=COM1 ttyUSB0=COM2 rfcomm0=COM7 ttyAMA0=" << true;
}

void TestWinePorts::onlyRegularFilesOpened() {
    QFETCH(QString, registry);
    QFETCH(QString, names);
    QFETCH(bool, opened);
    const QTemporaryDir root;
    const std::optional<TSystemRoots> roots = FakeMachine(root);
    QVERIFY(roots && WriteWinePrefix(roots->WinePrefix, "\"COM7\"=\"/dev/rfcomm0\"\n"));
    const QString systemReg = roots->WinePrefix + "/system.reg";
    std::optional<TVirtualPort> device;
    QString target = systemReg;
    if (registry == "device") {
        // For a device, the watch is put on the serial port that system.reg points at, not on the
        // link itself.
        target = device.emplace().Path();
        QVERIFY(QFile::remove(systemReg) && QFile::link(target, systemReg));
    } else if (registry == "fifo") {
        QVERIFY(QFile::remove(systemReg) &&
                ::mkfifo(QFile::encodeName(systemReg).constData(), 0600) == 0);
    } else {
        // The real registry is renamed and linked back, so reading it through system.reg opens the
        // watched target.
        target = roots->WinePrefix + "/registry";
        QVERIFY(QFile::rename(systemReg, target) && QFile::link(target, systemReg));
    }
    TOpenWatch watch(target);
    QVERIFY(watch.Watching());
    // Older kernels report a look-up with O_PATH as an open like any other, and cannot tell.
    ::close(::open(QFile::encodeName(target).constData(), O_PATH | O_CLOEXEC));
    const bool opensTold = !watch.Opened();
    // Names is checked before any skip, so it runs on every kernel.
    QCOMPARE(Names(*roots), names);
    if (!opensTold) QSKIP("this kernel reports a look with O_PATH as an open");
    QCOMPARE(watch.Opened(), opened);
}

void TestWinePorts::hugeRegistryFiles_data() {
    QTest::addColumn<qint64>("lineBytes");  // of NULs, a hole, before the key
    QTest::addColumn<QString>("names");
    QTest::newRow("a line far longer than any")
        << kHugeBytes << "ttyS0=COM1 ttyUSB0=COM2 rfcomm0=COM7 ttyAMA0=";
    // 5 * 64 MiB is 320 MiB, and such a file is expected to be refused as a whole rather than read
    // in part.
    QTest::newRow("far bigger than any prefix's, given up on") << 5 * kHugeBytes << kNoNames;
}

void TestWinePorts::hugeRegistryFiles() {
    QFETCH(qint64, lineBytes);
    QFETCH(QString, names);
    const QTemporaryDir root;
    const std::optional<TSystemRoots> roots = FakeMachine(root);
    QVERIFY(roots && WriteWinePrefix(roots->WinePrefix, "\"COM7\"=\"/dev/rfcomm0\"\n"));
    QVERIFY(InsertHole(roots->WinePrefix + "/system.reg", lineBytes));
    // The names are turned into bytes inside the measured run, so both they and the peak memory
    // growth of reading the registry come back from it.
    const std::optional<TMeasuredRun> run = MeasureMemory([&] { return Names(*roots).toUtf8(); });
    QVERIFY(run);
    QCOMPARE(QString::fromUtf8(run->Output), names);
    QVERIFY2(run->PeakGrowthKiB < kLittleMemoryKiB,
             qPrintable(QStringLiteral("%1 KiB").arg(run->PeakGrowthKiB)));
}

void TestWinePorts::theUsersPrefix() {
    // A variable set to the empty string is saved as such, which differs from one not set at all.
    const auto saved = [](const char* name) {
        return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    };
    const auto restore = [](const char* name, const std::optional<QByteArray>& value) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    };
    const std::optional<QByteArray> prefix = saved("WINEPREFIX"), home = saved("HOME");
    qputenv("WINEPREFIX", "/home/someone/games");
    qputenv("HOME", "/home/someone");
    QCOMPARE(UsersWinePrefix(), "/home/someone/games");
    // An empty WINEPREFIX is expected to be treated like an unset one, falling back to HOME's
    // .wine.
    qputenv("WINEPREFIX", "");
    QCOMPARE(UsersWinePrefix(), "/home/someone/.wine");
    qunsetenv("WINEPREFIX");
    QCOMPARE(UsersWinePrefix(), "/home/someone/.wine");
    qunsetenv("HOME");
    // With neither variable set, no prefix is expected: an empty string.
    QCOMPARE(UsersWinePrefix(), "");
    restore("WINEPREFIX", prefix);
    restore("HOME", home);
}

QTEST_GUILESS_MAIN(TestWinePorts)
#include "test_wineports.moc"
