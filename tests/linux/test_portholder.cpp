// Who holds a port: the process a lock file names, in any common format, and the processes that
// have the device open, by whatever node they opened it through, and only those.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QtTest>

#include <cstdio>

#include "faketree.h"
#include "lockfiles.h"
#include "portholder.h"
#include "virtualport.h"

namespace {

// A binary lock: the PID's four bytes in the machine's order.
QByteArray BinaryLock(qint32 pid) {
    return QByteArray(reinterpret_cast<const char*>(&pid), sizeof pid);
}

// A forked child that holds something until it is killed: `hold` runs in it, and writes a byte
// to the descriptor it is given once it holds what it should, then pauses.
class THoldingChild {
public:
    template <typename Hold>
    explicit THoldingChild(Hold hold) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        FChild = ::fork();
        if (FChild == 0) {
            hold(ready[1]);
            ::_exit(1);
        }
        ::close(ready[1]);
        char byte = 0;
        FReady = FChild > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~THoldingChild() {
        if (FChild <= 0) return;
        ::kill(FChild, SIGKILL);
        ::waitpid(FChild, nullptr, 0);
    }
    THoldingChild(const THoldingChild&) = delete;
    THoldingChild& operator=(const THoldingChild&) = delete;

    bool Ready() const { return FReady; }
    qint64 Pid() const { return FChild; }

private:
    pid_t FChild = -1;
    bool FReady = false;
};

// In a mount namespace of its own, with a devpts instance of its own over /dev/pts, holds the
// terminal of that instance numbered `index`, as a container's program may.
[[noreturn]] void HoldTerminalOfOwnDevpts(int index, int ready) {
    // Only its own terminal: none of the test's descriptors.
    ::close_range(3, unsigned(ready) - 1, 0);
    ::close_range(unsigned(ready) + 1, ~0U, 0);
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("devpts", "/dev/pts", "devpts", 0, "newinstance,ptmxmode=0666") != 0)
        ::_exit(1);
    for (int i = 0; i <= index; ++i) {
        const int master = ::open("/dev/pts/ptmx", O_RDWR | O_NOCTTY);
        if (master < 0 || ::unlockpt(master) != 0) ::_exit(1);
    }
    char slave[32];
    std::snprintf(slave, sizeof slave, "/dev/pts/%d", index);
    if (::open(slave, O_RDWR | O_NOCTTY) < 0 || ::write(ready, "+", 1) != 1) ::_exit(1);
    for (;;) ::pause();
}

// Holds `device` on its last descriptor, after `before` others on /dev/null: more than one read
// of its fd directory gives.
[[noreturn]] void HoldAfterOthers(const QByteArray& device, int before, int ready) {
    const int spare = 3 + before + 1;
    if (::dup2(ready, spare) != spare) ::_exit(1);
    ::close_range(3, unsigned(spare) - 1, 0);
    ::close_range(unsigned(spare) + 1, ~0U, 0);
    const int null = ::open("/dev/null", O_RDONLY);
    for (int fd = null + 1; fd < 3 + before; ++fd)
        if (::dup2(null, fd) != fd) ::_exit(1);
    if (::open(device.constData(), O_RDWR | O_NOCTTY) < 0 || ::write(spare, "+", 1) != 1)
        ::_exit(1);
    ::close(spare);
    for (;;) ::pause();
}

}  // namespace

class TestPortHolder : public QObject {
    Q_OBJECT
private slots:
    void oneLookForManyPorts();
    void holderAfterAThousandDescriptors();
    void holderThroughANodeOutsideDev();
    void terminalOfAnotherDevptsInstance();
    void descriptorsWeMayNotLookAt_data();
    void descriptorsWeMayNotLookAt();
    void pidInLock_data();
    void pidInLock();
};

void TestPortHolder::oneLookForManyPorts() {
    // Each holder is credited to its own device, under every name it is asked by; the ports
    // this process has open itself are nobody else's.
    TVirtualPort free, held, alsoFree;
    QTemporaryDir dir;
    const QString link = dir.filePath("by-id-link");
    QVERIFY(QFile::link(held.Path(), link));
    QProcess holder;
    holder.setStandardInputFile(held.Path());
    holder.start("sleep", {"60"});
    QVERIFY(holder.waitForStarted());

    const QHash<QString, TPortHolder> holders =
        FindOpenHolders({free.Path(), held.Path(), alsoFree.Path(), link});
    QCOMPARE(holders.keys().size(), 2);
    for (const QString& device : {held.Path(), link}) {
        QCOMPARE(holders.value(device).Pid, holder.processId());
        QCOMPARE(holders.value(device).Program, "sleep");
    }
    QVERIFY(!FindPortHolder(free.Path(), holders));
    QCOMPARE(FindPortHolder(link, holders).value_or(TPortHolder{}).Pid, holder.processId());
    holder.kill();
    holder.waitForFinished();
}

void TestPortHolder::holderAfterAThousandDescriptors() {
    // Its descriptors take more than one read of its fd directory: the port is on the last.
    TVirtualPort port;
    const QByteArray device = QFile::encodeName(port.Path());
    const THoldingChild holder([&](int ready) { HoldAfterOthers(device, 1000, ready); });
    QVERIFY(holder.Ready());
    QCOMPARE(FindOpenHolders({port.Path()}).value(port.Path()).Pid, holder.Pid());
}

void TestPortHolder::holderThroughANodeOutsideDev() {
    // A chroot's /dev, say: a bind mount of the device, in a mount namespace of its own.
    TVirtualPort port;
    QTemporaryDir dir;
    const QString node = dir.filePath("ttyChroot");
    QVERIFY(QFile(node).open(QIODevice::WriteOnly));
    QProcess holder;
    QStringList arguments{
        "--mount", "--kill-child", "sh", "-c",
        QStringLiteral("mount --bind %1 %2 && exec sleep 60 < %2").arg(port.Path(), node)};
    if (::geteuid() != 0) arguments = QStringList{"--user", "--map-root-user"} + arguments;
    holder.start("unshare", arguments);
    QVERIFY(holder.waitForStarted());
    // Until the shell has become sleep, the holder is the shell.
    QTRY_VERIFY(holder.state() == QProcess::NotRunning ||
                FindOpenHolders({port.Path()}).value(port.Path()).Program == "sleep");
    if (holder.state() == QProcess::NotRunning)
        QSKIP(qPrintable("no mount namespace can be made here: " + holder.readAllStandardError()));
    QCOMPARE(FindPortHolder(port.Path(), TPortHolderRoots{{}, "/proc"})->Program, "sleep");
    holder.kill();
    holder.waitForFinished();
}

void TestPortHolder::terminalOfAnotherDevptsInstance() {
    // Same device number, another terminal: not a holder of ours.
    if (::geteuid() != 0) QSKIP("needs root, to mount a devpts instance of its own");
    TVirtualPort port;
    const int index = port.Path().section('/', -1).toInt();
    const THoldingChild other([&](int ready) { HoldTerminalOfOwnDevpts(index, ready); });
    if (!other.Ready()) QSKIP("no devpts instance of its own can be mounted here");
    QVERIFY(FindOpenHolders({port.Path()}).isEmpty());
}

void TestPortHolder::descriptorsWeMayNotLookAt_data() {
    QTest::addColumn<bool>("port");  // the process has the port open among them
    QTest::newRow("files we may not look at, and the port") << true;
    QTest::newRow("files we may not look at alone") << false;
}

void TestPortHolder::descriptorsWeMayNotLookAt() {
    // What a descriptor leads to may be refused even to root (another user's FUSE mount): that
    // descriptor alone is passed over. A fake /proc, whose descriptors lead into a folder that
    // this test's user may not enter, and many of them, so that some come before the port's.
    QFETCH(bool, port);
    TVirtualPort device;
    QTemporaryDir tree;
    QVERIFY(::chmod(QFile::encodeName(tree.path()).constData(), 0755) == 0);
    const QString hidden = tree.filePath("hidden");
    QVERIFY(WriteFile(hidden + "/file", "x"));
    QVERIFY(::chmod(QFile::encodeName(hidden).constData(), 0) == 0);
    const QString process = tree.filePath("proc/4242");
    QVERIFY(QDir().mkpath(process + "/fd") && QDir().mkpath(process + "/task/4242"));
    QVERIFY(WriteFile(process + "/comm", "holder\n"));
    for (int fd = 3; fd < 40; ++fd)
        QVERIFY(QFile::link(fd == 20 && port ? device.Path() : hidden + "/file",
                            process + "/fd/" + QString::number(fd)));

    // Root may enter any folder: as another user, to whom it is refused.
    const bool root = ::geteuid() == 0;
    if (root) QCOMPARE(::setresuid(65534, 65534, 0), 0);
    const QHash<QString, TPortHolder> holders =
        FindOpenHolders({device.Path()}, tree.filePath("proc"));
    if (root) QCOMPARE(::setresuid(0, 0, 0), 0);
    QCOMPARE(holders.value(device.Path()).Pid, port ? 4242 : 0);
    QCOMPARE(QString::fromStdString(holders.value(device.Path()).Program),
             port ? "holder" : "");
}

void TestPortHolder::pidInLock_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<qint64>>("pids");
    using P = QList<qint64>;
    QTest::newRow("ten digits") << QByteArray("      4321\n") << P{4321};
    QTest::newRow("no newline") << QByteArray("4321") << P{4321};
    QTest::newRow("binary") << BinaryLock(4321) << P{4321};
    QTest::newRow("PID name user") << QByteArray("4321 cu uucp\n") << P{4321};
    QTest::newRow("Qt's lines") << QByteArray("4321\nminicom\nhost\n") << P{4321};
    QTest::newRow("a C string with its NUL, read both ways")
        << QByteArray("301\0", 4) << P{301, 0x00313033};
    QTest::newRow("ended by NULs") << QByteArray("4321\0\0\0\0", 8) << P{4321};
    QTest::newRow("a binary PID whose bytes are digits and NULs")
        << BinaryLock(0x3231) << P{12, 0x3231};
    QTest::newRow("empty") << QByteArray() << P{};
    QTest::newRow("words") << QByteArray("locked\n") << P{};
    QTest::newRow("digits and more") << QByteArray("4321x\n") << P{};
    QTest::newRow("zero") << QByteArray("0\n") << P{};
    QTest::newRow("negative") << QByteArray("-5\n") << P{};
    QTest::newRow("too large") << QByteArray("99999999999\n") << P{};
}

void TestPortHolder::pidInLock() {
    QFETCH(QByteArray, content);
    QFETCH(QList<qint64>, pids);
    QCOMPARE(PidsInLock(content), pids);
}

QTEST_GUILESS_MAIN(TestPortHolder)
#include "test_portholder.moc"
