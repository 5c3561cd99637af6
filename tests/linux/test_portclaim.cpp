// Claiming a port against what lies in the lock directory: whatever is not a lock we know keeps
// us off and is never followed, opened as a device, waited on or deleted; only the lock of a
// process that has provably ended is removed, and our own locks keep others off until the serial
// port library takes its one over.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QtTest>

#include "faketree.h"
#include "lockfiles.h"
#include "lockholder.h"
#include "portclaim.h"
#include "portlocks.h"
#include "processes.h"
#include "virtualport.h"

namespace {

enum class TKind {
    Fifo,
    LinkToDevice,
    LinkToDeadLock,
    Oversized,
    FlockedDead,
    Zombie,
    OwnPid,
    FlockedInNamespace,
    RunningInNamespace,
};

bool Flocked(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const bool flocked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (fd >= 0) ::close(fd);
    return flocked;
}

// What is at `path`, without following it: its type, and its content or where it leads.
QByteArray Snapshot(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return "absent";
    if (S_ISLNK(st.st_mode)) return "link to " + QFile::encodeName(QFile::symLinkTarget(path));
    if (S_ISFIFO(st.st_mode)) return "fifo";
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? "file " + file.readAll() : "unreadable";
}

// A PID that no process of ours has, high enough to be free in this namespace.
qint64 FreePid() {
    QFile max("/proc/sys/kernel/pid_max");
    qint64 pid = max.open(QIODevice::ReadOnly) ? max.readAll().trimmed().toLongLong() - 2 : 32000;
    while (pid > 300 && ::kill(pid_t(pid), 0) == 0) --pid;
    return pid;
}

// Whatever a row of lockKinds puts at the lock's path, and the processes that go with it.
struct TLockKind {
    TLockKind(TKind kind, const QString& lock, const QTemporaryDir& elsewhere);
    ~TLockKind() {
        holder.kill();
        holder.waitForFinished();
        if (zombie > 0) ::waitpid(zombie, nullptr, 0);
    }

    // Why this machine cannot make it: no PID namespace could be made.
    bool Failed() const { return inNamespace && holder.state() == QProcess::NotRunning; }

    bool inNamespace = false;
    QProcess holder;
    pid_t zombie = 0;
    TVirtualPort other;  // the device a link leads to, with a line no one has read

private:
    void InNamespace(const QString& lock, const QString& command);
};

TLockKind::TLockKind(TKind kind, const QString& lock, const QTemporaryDir& elsewhere) {
    const QString deadLock = elsewhere.filePath("LCK..old");
    switch (kind) {
        case TKind::Fifo:
            ::mkfifo(QFile::encodeName(lock).constData(), 0644);
            break;
        case TKind::LinkToDevice:
            if (::write(other.Master(), "1\n", 2) != 2) qFatal("cannot write to a virtual port");
            QFile::link(other.Path(), lock);
            break;
        case TKind::LinkToDeadLock:
            WriteFile(deadLock, TenDigitLock(EndedPid()));
            QFile::link(deadLock, lock);
            break;
        case TKind::Oversized:
            WriteFile(lock, TenDigitLock(EndedPid()) + QByteArray(1 << 20, ' '));
            break;
        case TKind::FlockedDead:
            WriteFile(lock, TenDigitLock(EndedPid()));
            // Without a fork, so that ending the holder ends the lock's holder.
            holder.start("flock", {"--no-fork", lock, "sleep", "60"});
            holder.waitForStarted();
            break;
        case TKind::Zombie:
            zombie = ::fork();
            if (zombie == 0) ::_exit(0);
            {
                siginfo_t info{};
                ::waitid(P_PID, id_t(zombie), &info, WEXITED | WNOWAIT);  // ended, not collected
            }
            WriteFile(lock, TenDigitLock(zombie));
            break;
        case TKind::OwnPid:
            WriteFile(lock, OwnLockContent());
            break;
        case TKind::FlockedInNamespace:
            InNamespace(lock, QStringLiteral("flock %1 sleep 60").arg(lock));
            break;
        case TKind::RunningInNamespace:
            InNamespace(lock, QStringLiteral("sleep 60"));
            break;
    }
}

// A process in a PID namespace of its own, whose PID there is free here, writes `lock` naming
// itself and runs `command`.
void TLockKind::InNamespace(const QString& lock, const QString& command) {
    const qint64 pid = FreePid();
    const QString script =
        QStringLiteral(
            "echo %1 > /proc/sys/kernel/ns_last_pid && sh -c 'echo $$ > %2.new && "
            "mv %2.new %2 && exec %3'; exit 0")
            .arg(pid - 1)
            .arg(lock, command);
    QStringList arguments{"--pid", "--kill-child", "--mount-proc", "sh", "-c", script};
    if (::geteuid() != 0) arguments = QStringList{"--user", "--map-root-user"} + arguments;
    inNamespace = true;
    holder.start("unshare", arguments);
}

}  // namespace

Q_DECLARE_METATYPE(TKind)

class TestPortClaim : public QObject {
    Q_OBJECT
private slots:
    void lockKinds_data();
    void lockKinds();
    void ownLocksAndExclusiveUseForAsLongAsThePortIsOurs();
    void staleLockOfAnotherUser();
};

void TestPortClaim::lockKinds_data() {
    QTest::addColumn<TKind>("kind");
    QTest::addColumn<bool>("held");
    QTest::addColumn<QString>("program");  // the holder's, empty when it is not known
    QTest::addColumn<bool>("kept");
    QTest::newRow("FIFO") << TKind::Fifo << true << QString() << true;
    QTest::newRow("link to a device") << TKind::LinkToDevice << true << QString() << true;
    QTest::newRow("link to an ended process's lock")
        << TKind::LinkToDeadLock << true << QString() << true;
    QTest::newRow("1 MB naming an ended process") << TKind::Oversized << true << QString() << true;
    QTest::newRow("flocked, naming an ended process")
        << TKind::FlockedDead << true << QString() << true;
    QTest::newRow("a zombie's") << TKind::Zombie << false << QString() << false;
    QTest::newRow("our own, as for another device of the same name")
        << TKind::OwnPid << false << QString() << true;
    QTest::newRow("flocked, by a process in another PID namespace")
        << TKind::FlockedInNamespace << true << QString("flock") << true;
    QTest::newRow("of a process running in another PID namespace")
        << TKind::RunningInNamespace << true << QString("sleep") << true;
}

void TestPortClaim::lockKinds() {
    QFETCH(TKind, kind);
    QFETCH(bool, held);
    QFETCH(QString, program);
    QFETCH(bool, kept);
    TVirtualPort port;
    QTemporaryDir lockDir, elsewhere;
    const QString lock = lockDir.filePath(LockFileNames(port.Path()).first());
    TLockKind made(kind, lock, elsewhere);
    QTRY_VERIFY(QFileInfo(lock).isSymLink() || QFileInfo::exists(lock) || made.Failed());
    if (made.Failed())
        QSKIP(
            qPrintable("no PID namespace can be made here: " + made.holder.readAllStandardError()));
    if (kind == TKind::FlockedDead || kind == TKind::FlockedInNamespace) QTRY_VERIFY(Flocked(lock));
    // The lock is written just before its process becomes the program the row names.
    if (!program.isEmpty())
        QTRY_COMPARE(ProgramOf(LockStateOf(lock, "/proc").Pid, "/proc"), program);
    const QByteArray before = Snapshot(lock);

    {
        const TClaimResult claim = ClaimPort(port.Path(), {{lockDir.path()}, "/proc"});
        QCOMPARE(claim.Held, held);
        QCOMPARE(claim.Claim.Taken(), !held);
        QVERIFY(claim.Problem.isEmpty());
        if (held) {
            QVERIFY(claim.Holder);
            QCOMPARE(claim.Holder->Program, program);
            QCOMPARE(claim.Holder->Pid > 0, !program.isEmpty());
            QCOMPARE(claim.Holder->Lock, program.isEmpty() ? lock : QString());
        }
    }
    QCOMPARE(Snapshot(lock), kept ? before : QByteArray("absent"));
    if (kind == TKind::LinkToDevice) {
        // Its line is still there to be read by whoever reads that device.
        char line[8];
        const int fd = ::open(QFile::encodeName(made.other.Path()).constData(),
                              O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        QCOMPARE(::read(fd, line, sizeof line), 2);
        ::close(fd);
    }
}

void TestPortClaim::ownLocksAndExclusiveUseForAsLongAsThePortIsOurs() {
    // /var/lock a directory of its own, as some systems have it: programs look in either.
    TVirtualPort port;
    QTemporaryDir runLock, varLock;
    const QStringList names = LockFileNames(port.Path());
    QVERIFY(names.size() > 1);
    TClaimResult claim = ClaimPort(port.Path(), {{runLock.path(), varLock.path()}, "/proc"});
    QVERIFY(claim.Claim.Taken());

    // A program that honours lock files, starting now, finds the port taken by us, and one
    // that does not cannot open it at all.
    for (const QTemporaryDir* dir : {&runLock, &varLock})
        for (const QString& name : names) {
            const QString lock = dir->filePath(name);
            QCOMPARE(
                ::open(QFile::encodeName(lock).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644), -1);
            QCOMPARE(Snapshot(lock), "file " + OwnLockContent());
        }
    int exclusive = 0;
    QCOMPARE(::ioctl(claim.Claim.Fd(), TIOCGEXCL, &exclusive), 0);
    QVERIFY(exclusive != 0);

    claim.Claim.Release();
    for (const QTemporaryDir* dir : {&runLock, &varLock})
        for (const QString& name : names) QCOMPARE(Snapshot(dir->filePath(name)), "absent");
    const int other = ::open(QFile::encodeName(port.Path()).constData(), O_RDWR | O_NOCTTY);
    QCOMPARE(::ioctl(other, TIOCGEXCL, &exclusive), 0);
    QCOMPARE(exclusive, 0);
    ::close(other);
}

void TestPortClaim::staleLockOfAnotherUser() {
    // /run/lock lets everyone write, but only a file's owner remove it.
    if (::geteuid() != 0) QSKIP("needs root, to leave a lock of root's for another user");
    TVirtualPort port;
    QVERIFY(::chmod(QFile::encodeName(port.Path()).constData(), 0666) == 0);  // theirs to use
    QTemporaryDir lockDir;
    QVERIFY(::chmod(QFile::encodeName(lockDir.path()).constData(), 01777) == 0);
    const QString lock = lockDir.filePath(LockFileNames(port.Path()).first());
    const qint64 pid = EndedPid();
    QVERIFY(WriteFile(lock, TenDigitLock(pid)));
    const TPortHolderRoots roots{{lockDir.path()}, "/proc"};

    QCOMPARE(::setresuid(65534, 65534, 0), 0);  // nobody, able to come back
    const TClaimResult claim = ClaimPort(port.Path(), roots);
    const QString listed = LockProblem(port.Path(), roots);
    QCOMPARE(::setresuid(0, 0, 0), 0);

    QVERIFY(!claim.Held);
    QVERIFY(!claim.Claim.Taken());
    const QString expected = QStringLiteral(
                                 "Cannot open %1: its lock file %2 is stale (PID %3 has ended), "
                                 "but only root may remove it: sudo rm %2")
                                 .arg(port.Path(), lock)
                                 .arg(pid);
    QCOMPARE(claim.Problem, expected);
    QCOMPARE(listed, expected);
    QCOMPARE(Snapshot(lock), "file " + TenDigitLock(pid));
}

QTEST_GUILESS_MAIN(TestPortClaim)
#include "test_portclaim.moc"
