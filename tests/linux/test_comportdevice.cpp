// The serial port component on Linux never writes to a port that another program holds: its lock
// file, in any common format, its open descriptor, its flock or its exclusive flag is enough.
// Only the lock of a process that has ended is taken over. Nor does it write to a Bluetooth port
// before its link is up.

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <termios.h>
#include <unistd.h>
#include <QtTest>

#include "apdcomport.h"
#include "application.h"
#include "comportdevice.h"
#include "descriptors.h"
#include "devicemap.h"
#include "lockfiles.h"
#include "lockholder.h"
#include "paths.h"
#include "portlocks.h"
#include "portmap.h"
#include "portwords.h"
#include "qtmessageloop.h"
#include "recordedboxes.h"
#include "scantool.h"
#include "virtualport.h"

namespace {

enum class TFormat { TenDigits, PidNameUser, Qt, Binary, Empty };

QByteArray LockContent(TFormat format, qint64 pid) {
    switch (format) {
        case TFormat::TenDigits:
            return TenDigitLock(pid);
        case TFormat::PidNameUser:
            return QByteArray::number(pid) + " minicom root\n";
        case TFormat::Qt:
            return QByteArray::number(pid) + "\nminicom\n" + QSysInfo::machineHostName().toUtf8() +
                   '\n';
        case TFormat::Binary: {
            const qint32 binary = qint32(pid);
            return QByteArray(reinterpret_cast<const char*>(&binary), sizeof binary);
        }
        case TFormat::Empty:
            return {};
    }
    return {};
}

// The virtual port under a name of its own, and the component that opens it, looking for other
// programs' locks in a directory of its own and for their processes in `proc`.
struct TPortUnderTest {
    explicit TPortUnderTest(const QString& processes = QStringLiteral("/proc"),
                            std::chrono::milliseconds tick = TTickWait::kTick)
        : proc(processes), tick(tick), tool(port) {
        QFile::link(port.Path(), device);
        QDir(dir.path()).mkdir("lock");
        lock = dir.filePath("lock/LCK..") + QString(device).replace('/', '_');
        map.Roots = {{dir.filePath("lock")}, proc};
        component.SetComNumber(1);
    }

    const QString proc;
    const std::chrono::milliseconds tick;
    TVirtualPort port;
    TScanTool tool;
    QTemporaryDir dir;
    const QString device = dir.filePath("ttyHeld");
    // The lock another program writes, under the name the serial port library gives its own.
    QString lock;
    TRecordedBoxes boxes;
    TQtMessageLoop loop;
    TApplication application{loop, boxes, "/usr/bin/orvinto"};
    TStaticDeviceMap map{{{device, "COM1"}}};
    TLinuxPortMap ports{map};
    TApdComPort component{nullptr, application, ports, tick};
};

// Another program's session on the virtual port: its own line settings, and input it has not
// read yet.
struct THolderSession {
    explicit THolderSession(const TVirtualPort& port)
        : fd(::open(port.Path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {
        ::tcgetattr(fd, &settings);
        ::cfmakeraw(&settings);
        ::cfsetspeed(&settings, B1200);
        settings.c_cflag |= CSTOPB | PARENB;
        ::tcsetattr(fd, TCSANOW, &settings);
        ::tcgetattr(fd, &settings);
        if (::write(port.Master(), unread.constData(), unread.size()) != unread.size())
            qFatal("the holder's input could not be written");
    }
    ~THolderSession() {
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
    }
    bool SettingsUnchanged() const {
        termios now{};
        ::tcgetattr(fd, &now);
        return now.c_iflag == settings.c_iflag && now.c_oflag == settings.c_oflag &&
               now.c_cflag == settings.c_cflag && now.c_lflag == settings.c_lflag &&
               ::cfgetispeed(&now) == ::cfgetispeed(&settings) &&
               ::cfgetospeed(&now) == ::cfgetospeed(&settings);
    }
    bool Exclusive() const {
        int exclusive = 0;
        return ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
    }
    QByteArray Input() const {
        char data[64];
        const ssize_t size = ::read(fd, data, sizeof data);
        return size > 0 ? QByteArray(data, size) : QByteArray();
    }

    const int fd;
    termios settings{};
    const QByteArray unread = "ABCDEF";
};

}  // namespace

Q_DECLARE_METATYPE(TFormat)
Q_DECLARE_METATYPE(TLinkState)

class TestComPortDevice : public QObject {
    Q_OBJECT
private slots:
    void lockFile_data();
    void lockFile();
    void processWithThePortOpen();
    void holderOutOfSight_data();
    void holderOutOfSight();
    void anOpenPortHoldsItsDescriptors();
    void theLineIsSetToTheRateAskedFor_data();
    void theLineIsSetToTheRateAskedFor();
    void theWholeProbeUnderOurLocksAndExclusive();
    void anEndingProgramOpensAndSendsNothing();
    void bluetoothLinkComesUpBeforeAnythingIsWritten_data();
    void bluetoothLinkComesUpBeforeAnythingIsWritten();
    void fullLockDirectory();
};

void TestComPortDevice::lockFile_data() {
    QTest::addColumn<TFormat>("format");
    QTest::addColumn<bool>("alive");
    QTest::addColumn<bool>("traditionalName");
    const std::pair<const char*, TFormat> formats[] = {{"ten digits", TFormat::TenDigits},
                                                       {"PID name user", TFormat::PidNameUser},
                                                       {"Qt's three lines", TFormat::Qt},
                                                       {"binary", TFormat::Binary}};
    for (const auto& [name, format] : formats) {
        QTest::addRow("%s, alive", name) << format << true << false;
        QTest::addRow("%s, ended", name) << format << false << false;
    }
    QTest::newRow("ten digits, alive, by the device's own name")
        << TFormat::TenDigits << true << true;
    QTest::newRow("empty: an unknown program") << TFormat::Empty << false << false;
}

void TestComPortDevice::lockFile() {
    QFETCH(TFormat, format);
    QFETCH(bool, alive);
    QFETCH(bool, traditionalName);
    QProcess holder;
    holder.start("sleep", {"60"});
    QVERIFY(holder.waitForStarted());
    const qint64 pid = alive ? holder.processId() : EndedPid();
    TPortUnderTest t;
    if (traditionalName) t.lock = t.dir.filePath("lock/LCK..ttyHeld");
    const QByteArray content = LockContent(format, pid);
    QFile lock(t.lock);
    QVERIFY(lock.open(QIODevice::NewOnly));
    lock.write(content);
    lock.close();

    const bool held = alive || format == TFormat::Empty;
    if (held) {
        try {
            t.component.SetOpen(true);
            QFAIL("opened a port that another program holds");
        } catch (const EAlreadyOpen& e) {
            QCOMPARE(e.Message(), "ie_Open - device already open");
            QVERIFY(e.Holder);
            QCOMPARE(e.Holder->Pid, alive ? pid : 0);
            QCOMPARE(e.Holder->Program, alive ? "sleep" : "");
        }
        QVERIFY(!t.component.Open());
        QVERIFY(lock.open(QIODevice::ReadOnly));
        QCOMPARE(lock.readAll(), content);
        QVERIFY(t.tool.HeardNothing());
    } else {
        t.component.SetOpen(true);
        t.component.PutString("AT@1\r");
        QTRY_COMPARE(t.tool.AllReceived(), "AT@1\r");
        t.component.SetOpen(false);
        QVERIFY(!QFile::exists(t.lock));
    }
    holder.kill();
    holder.waitForFinished();
}

void TestComPortDevice::processWithThePortOpen() {
    // A terminal program, say, with no lock file and no flock.
    TPortUnderTest t;
    QProcess holder;
    holder.setStandardInputFile(t.port.Path());
    holder.start("sleep", {"60"});
    QVERIFY(holder.waitForStarted());
    try {
        t.component.SetOpen(true);
        QFAIL("opened a port that another program has open");
    } catch (const EAlreadyOpen& e) {
        QVERIFY(e.Holder);
        QCOMPARE(e.Holder->Pid, holder.processId());
        QCOMPARE(DescribeHolder(*e.Holder),
                 QStringLiteral("sleep (PID %1)").arg(holder.processId()).toStdString());
    }
    QVERIFY(!QFile::exists(t.lock));
    QVERIFY(t.tool.HeardNothing());
    holder.kill();
    holder.waitForFinished();

    // Once it has let go, the port is ours, and a terminal program started meanwhile is kept out.
    t.component.SetOpen(true);
    const int terminal = ::open(t.port.Path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    QCOMPARE(::flock(terminal, LOCK_EX | LOCK_NB), -1);
    ::close(terminal);
    t.component.SetOpen(false);
}

void TestComPortDevice::holderOutOfSight_data() {
    QTest::addColumn<bool>("flocked");
    QTest::addColumn<bool>("exclusive");
    QTest::newRow("flock") << true << false;
    QTest::newRow("exclusive flag") << false << true;
    QTest::newRow("flock and exclusive flag") << true << true;
}

void TestComPortDevice::holderOutOfSight() {
    // In another PID namespace, say: its process and descriptors are not in our /proc.
    QFETCH(bool, flocked);
    QFETCH(bool, exclusive);
    QTemporaryDir proc;
    TPortUnderTest t(proc.path());
    THolderSession holder(t.port);
    if (flocked) QCOMPARE(::flock(holder.fd, LOCK_EX | LOCK_NB), 0);
    if (exclusive) QCOMPARE(::ioctl(holder.fd, TIOCEXCL), 0);

    try {
        t.component.SetOpen(true);
        QFAIL("opened a port that another program holds");
    } catch (const EAlreadyOpen& e) {
        QCOMPARE(e.Message(), "ie_Open - device already open");
        QVERIFY(!e.Holder);
    }
    QVERIFY(!t.component.Open());
    QCOMPARE(holder.Exclusive(), exclusive);
    QVERIFY(holder.SettingsUnchanged());
    QCOMPARE(holder.Input(), holder.unread);
    QVERIFY(t.tool.HeardNothing());

    // Once it has let go, the port is ours.
    ::flock(holder.fd, LOCK_UN);
    ::ioctl(holder.fd, TIOCNXCL);
    t.component.SetOpen(true);
    t.component.PutString("AT@1\r");
    QTRY_COMPARE(t.tool.AllReceived(), "AT@1\r");
    t.component.SetOpen(false);
}

void TestComPortDevice::anOpenPortHoldsItsDescriptors() {
    // What a search that opens many ports at once counts on to fit them in what is left.
    TPortUnderTest t;
    const int before = FreeDescriptors();
    t.component.SetOpen(true);
    QCOMPARE(before - FreeDescriptors(), TLinuxComPortDevice::kDescriptorsOpen);
    t.component.SetOpen(false);
    QCOMPARE(FreeDescriptors(), before);
}

void TestComPortDevice::theLineIsSetToTheRateAskedFor_data() {
    QTest::addColumn<int>("rate");
    QTest::addColumn<uint>("speed");  // as termios reads it back; B0 when refused
    const std::pair<int, speed_t> rates[] = {
        {50, B50},         {134, B134},         {9600, B9600},       {38400, B38400},
        {115200, B115200}, {230400, B230400},   {500000, B500000},   {921600, B921600},
        {1000000, B1000000}, {4000000, B4000000}};
    for (const auto& [rate, speed] : rates) QTest::addRow("%d", rate) << rate << uint(speed);
    QTest::newRow("not a standard rate") << 12345 << uint(B0);
}

void TestComPortDevice::theLineIsSetToTheRateAskedFor() {
    QFETCH(int, rate);
    QFETCH(uint, speed);
    TPortUnderTest t;
    t.component.SetBaud(rate);
    if (speed == B0) {
        try {
            t.component.SetOpen(true);
            QFAIL("opened");
        } catch (const EInOutError& e) {
            QVERIFY2(e.Message().ends_with("it does not take 12345 baud"), e.Message().c_str());
        }
        QVERIFY(!t.component.Open());
        return;
    }
    t.component.SetOpen(true);
    QCOMPARE(uint(t.port.Baud()), speed);
    t.component.SetOpen(false);
}

void TestComPortDevice::theWholeProbeUnderOurLocksAndExclusive() {
    // From the open to the close, with no moment between: no program that honours lock files,
    // and no other program but root's, can take the port while we talk to it.
    TPortUnderTest t;
    const QStringList locks{t.lock, t.dir.filePath("lock/LCK..ttyHeld")};
    bool ours = false;
    t.tool.OnCommand = [&](int) {
        int exclusive = 0;
        const int other = ::open(t.port.Path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        ours = ::ioctl(other, TIOCGEXCL, &exclusive) == 0 && exclusive != 0 &&
               std::all_of(locks.begin(), locks.end(), [](const QString& lock) {
                   QFile file(lock);
                   return file.open(QIODevice::ReadOnly) && file.readAll() == OwnLockContent();
               });
        ::close(other);
    };
    t.component.SetOpen(true);
    t.component.PutString("AT@1\r");
    QTRY_COMPARE(t.tool.AllReceived(), "AT@1\r");
    QVERIFY(ours);
    t.component.SetOpen(false);
    for (const QString& lock : locks) QVERIFY(!QFile::exists(lock));
}

void TestComPortDevice::anEndingProgramOpensAndSendsNothing() {
    TPortUnderTest t;
    TPortUnderTest other;
    t.component.SetOpen(true);
    t.application.Terminate();
    other.application.Terminate();

    t.component.PutString("AT@1\r");
    other.component.SetOpen(true);
    QVERIFY(!other.component.Open());
    QVERIFY(!QFile::exists(other.lock));
    t.component.SetOpen(false);
    QVERIFY(t.tool.HeardNothing());
}

void TestComPortDevice::fullLockDirectory() {
    // Nobody holds the port, and there is no room for its lock: a failure to open, not a
    // holder.
    if (::geteuid() != 0) QSKIP("needs root, to mount a full file system of its own");
    TPortUnderTest t;
    const QByteArray lockDir = QFile::encodeName(t.dir.filePath("lock"));
    // The mounts of this process alone, from here on.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", lockDir.constData(), "tmpfs", 0, "size=4k,nr_inodes=1") != 0)
        QSKIP("no file system of its own can be mounted here");
    const auto unmount = qScopeGuard([&] { ::umount2(lockDir.constData(), MNT_DETACH); });

    try {
        t.component.SetOpen(true);
        QFAIL("opened a port whose lock cannot be written");
    } catch (const EInOutError& e) {
        QCOMPARE(e.Message(), QStringLiteral("Cannot open %1: no lock file can be written in %2, "
                                             "which is full. Make room there, then try again.")
                                  .arg(t.device, QString::fromLocal8Bit(lockDir))
                                  .toStdString());
        // --list says the same of it.
        const auto listed = LockProblem(t.device, {{lockDir}, t.proc});
        QVERIFY(listed);
        QCOMPARE(RefusalText({StdString(t.device), *listed}), e.Message());
    }
    QVERIFY(!t.component.Open());
    QVERIFY(t.tool.HeardNothing());
}

void TestComPortDevice::bluetoothLinkComesUpBeforeAnythingIsWritten_data() {
    QTest::addColumn<int>("ticks");           // asked this often before it settles; -1: never
    QTest::addColumn<TLinkState>("settles");  // as what
    QTest::newRow("up at once") << 0 << TLinkState::Up;
    QTest::newRow("up after 3 ticks") << 3 << TLinkState::Up;
    QTest::newRow("hung up after 2 ticks") << 2 << TLinkState::Failed;
    QTest::newRow("never up") << -1 << TLinkState::Failed;
}

void TestComPortDevice::bluetoothLinkComesUpBeforeAnythingIsWritten() {
    QFETCH(int, ticks);
    QFETCH(TLinkState, settles);
    TPortUnderTest t(QStringLiteral("/proc"), std::chrono::milliseconds(5));
    TPortIdentity remote;
    remote.Device = StdString(t.device);
    remote.BluetoothAddress = "00:1D:A5:68:98:8B";
    t.map.AddIdentity(remote);
    int asked = 0;
    bool untouched = true;  // while the link comes up: nothing sent
    t.map.Link = [&](const QString& device) {
        untouched = untouched && device == t.device && t.tool.Received.isEmpty();
        return asked++ == ticks ? settles : TLinkState::Connecting;
    };
    std::vector<TLinkState> link;
    t.component.OnLink.Add([&link](const String&, TLinkState state) { link.push_back(state); });

    t.component.SetOpen(true);
    QVERIFY(untouched);
    if (ticks >= 0)
        QCOMPARE(asked, ticks + 1);
    else  // once at the start, then at most once a tick
        QVERIFY2(asked > 1 && asked <= TApdComPort::kLinkTicks + 2,
                 qPrintable(QString::number(asked)));
    QCOMPARE(link.size(), std::size_t(2));
    QCOMPARE(link[0], TLinkState::Connecting);
    QCOMPARE(link[1], settles);
    QVERIFY(t.component.Open());
    t.component.PutString("AT@1\r");
    if (settles == TLinkState::Up) {
        QTRY_COMPARE(t.tool.AllReceived(), "AT@1\r");
    } else {
        // Open with nothing behind it, like a failed device: our own claim is gone already.
        const int other = ::open(t.port.Path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0);
        ::close(other);
        QVERIFY(t.tool.HeardNothing());
    }
    t.component.SetOpen(false);
    QVERIFY(!QFile::exists(t.lock));
}

QTEST_MAIN(TestComPortDevice)
#include "test_comportdevice.moc"
