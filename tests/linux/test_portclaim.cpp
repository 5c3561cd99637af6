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

#include <cstring>

#include "faketree.h"
#include "lockfiles.h"
#include "lockholder.h"
#include "portclaim.h"
#include "paths.h"
#include "portlocks.h"
#include "portwords.h"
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

// Whether anything was written to the port since it was last read: the device's side, read
// without waiting, has nothing.
bool NothingWritten(const TVirtualPort& port) {
    const int flags = ::fcntl(port.Master(), F_GETFL);
    ::fcntl(port.Master(), F_SETFL, flags | O_NONBLOCK);
    char byte;
    const bool nothing = ::read(port.Master(), &byte, 1) < 0 && errno == EAGAIN;
    ::fcntl(port.Master(), F_SETFL, flags);
    return nothing;
}

// Starts `program` with `arguments` and waits for it to say "ready", as the odd holders do.
bool StartReady(QProcess& process, const QString& program, const QStringList& arguments) {
    process.start(program, arguments);
    return process.waitForReadyRead(60000) && process.readLine() == "ready\n";
}

// The runner that puts a command in a PID namespace of its own, with a /proc that shows only it.
QStringList InPidNamespace(const QStringList& command) {
    QStringList arguments{"--pid", "--fork", "--kill-child", "--mount-proc"};
    if (::geteuid() != 0) arguments = QStringList{"--user", "--map-root-user"} + arguments;
    return arguments + command;
}

// Who a claim was refused for, when another program holds the port.
std::optional<TPortHolder> HolderOf(const TClaimResult& claim) {
    const THeld* held = claim.Refusal ? std::get_if<THeld>(&*claim.Refusal) : nullptr;
    return held ? std::optional(held->Holder) : std::nullopt;
}

// What a user reads of a refusal that is no holder's, or nothing.
QString ProblemOf(const std::optional<TRefusalReason>& refusal, const QString& device) {
    if (!refusal || std::holds_alternative<THeld>(*refusal)) return {};
    return QString::fromStdString(RefusalText({StdString(device), *refusal}));
}

}  // namespace

Q_DECLARE_METATYPE(TKind)

class TestPortClaim : public QObject {
    Q_OBJECT
private slots:
    void lockKinds_data();
    void lockKinds();
    void ownLocksAndExclusiveUseForAsLongAsThePortIsOurs();
    void aLockThatReadsTwoWays_data();
    void aLockThatReadsTwoWays();
    void removingAStaleLock_data();
    void removingAStaleLock();
    void holdersAPlainLookMisses_data();
    void holdersAPlainLookMisses();
    void holdersOutsideOurPidNamespace_data();
    void holdersOutsideOurPidNamespace();
    void staleLockOfAnotherUser();
    void aNameTooLongForALockFile();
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
        const std::optional<TPortHolder> holder = HolderOf(claim);
        QCOMPARE(bool(holder), held);
        QCOMPARE(claim.Claim.Taken(), !held);
        QCOMPARE(ProblemOf(claim.Refusal, port.Path()), QString());
        if (held) {
            QCOMPARE(QString::fromStdString(holder->Program), program);
            QCOMPARE(holder->Pid > 0, !program.isEmpty());
            QCOMPARE(QString::fromStdString(holder->Lock), program.isEmpty() ? lock : QString());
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

void TestPortClaim::aLockThatReadsTwoWays_data() {
    QTest::addColumn<bool>("live");  // whether its ASCII reading names a live process
    QTest::newRow("naming a live process") << true;
    QTest::newRow("naming an ended one, and so does its binary reading") << false;
}

void TestPortClaim::aLockThatReadsTwoWays() {
    // Three digits and a NUL, as a C program that writes strlen + 1 bytes leaves its lock: four
    // bytes, which read as a binary PID name another process, here an ended one.
    QFETCH(bool, live);
    std::optional<qint64> pid;
    for (qint64 candidate = 100; candidate < 1000 && !pid; ++candidate) {
        const QByteArray content = QByteArray::number(candidate) + '\0';
        qint32 binary = 0;
        std::memcpy(&binary, content.constData(), sizeof binary);
        const bool runs = ::kill(pid_t(candidate), 0) == 0;
        if (runs == live && ::kill(binary, 0) != 0 && errno == ESRCH) pid = candidate;
    }
    if (!pid) QSKIP("no PID of three digits here that fits");
    TVirtualPort port;
    QTemporaryDir lockDir;
    const QString lock = lockDir.filePath(LockFileNames(port.Path()).first());
    const QByteArray content = QByteArray::number(*pid) + '\0';
    QVERIFY(WriteFile(lock, content));

    const TClaimResult claim = ClaimPort(port.Path(), {{lockDir.path()}, "/proc"});
    QCOMPARE(HolderOf(claim).value_or(TPortHolder{}).Pid, live ? *pid : 0);
    QCOMPARE(claim.Claim.Taken(), !live);
    // Taken, the port has our lock in its place.
    QCOMPARE(Snapshot(lock), "file " + (live ? content : OwnLockContent()));
}

void TestPortClaim::removingAStaleLock_data() {
    // What happened to the lock between its judgement as stale and its removal.
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("left");
    const QByteArray live = TenDigitLock(::getppid());
    QTest::newRow("nothing") << "nothing" << 0 << QByteArray("absent");
    QTest::newRow("another program wrote its own in its place")
        << "replaced" << EBUSY << "file " + live;
    QTest::newRow("rewritten where it is") << "rewritten" << EBUSY << "file " + live;
    QTest::newRow("removed by another") << "removed" << 0 << QByteArray("absent");
}

void TestPortClaim::removingAStaleLock() {
    QFETCH(QString, meanwhile);
    QFETCH(int, result);
    QFETCH(QByteArray, left);
    QTemporaryDir lockDir;
    const QString lock = lockDir.filePath("LCK..ttyUSB0");
    const QByteArray stale = TenDigitLock(EndedPid());
    QVERIFY(WriteFile(lock, stale));
    struct stat judged {};
    QCOMPARE(::stat(QFile::encodeName(lock).constData(), &judged), 0);
    const QByteArray live = TenDigitLock(::getppid());
    if (meanwhile == "replaced") {
        QVERIFY(QFile::remove(lock));
        QVERIFY(WriteFile(lock, live));
    } else if (meanwhile == "rewritten") {
        QFile file(lock);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.write(live), live.size());
    } else if (meanwhile == "removed") {
        QVERIFY(QFile::remove(lock));
    }

    QCOMPARE(RemoveLockIfUnchanged(lock, judged, stale), result);
    QCOMPARE(Snapshot(lock), left);
    // Nothing is left aside either.
    QCOMPARE(QDir(lockDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             left == "absent" ? QStringList() : QStringList{"LCK..ttyUSB0"});
}

void TestPortClaim::holdersAPlainLookMisses_data() {
    QTest::addColumn<QStringList>("how");  // oddholder's arguments after the device
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("held");
    QTest::newRow("its main thread ended, a worker keeps the port")
        << QStringList{"zombie-leader"} << true << true;
    QTest::newRow("the same, with the device's flock")
        << QStringList{"zombie-leader", "flock"} << true << true;
    QTest::newRow("a thread with a descriptor table of its own")
        << QStringList{"own-table"} << false << true;
    QTest::newRow("registered with io_uring, its descriptor closed")
        << QStringList{"io-uring"} << false << true;
    QTest::newRow("its session's terminal, through /dev/tty with that one's flock")
        << QStringList{"session"} << false << true;
    QTest::newRow("open with O_PATH alone, which opens nothing")
        << QStringList{"path-only"} << false << false;
}

void TestPortClaim::holdersAPlainLookMisses() {
    QFETCH(QStringList, how);
    QFETCH(bool, locked);
    QFETCH(bool, held);
    TVirtualPort port;
    QTemporaryDir lockDir;
    const QString lock = lockDir.filePath(LockFileNames(port.Path()).first());
    QStringList arguments{how.first(), port.Path()};
    if (locked) arguments += QStringList{lock} + how.mid(1);
    QProcess holder;
    QVERIFY(StartReady(holder, ORVINTO_ODDHOLDER, arguments));
    const QByteArray before = Snapshot(lock);
    const TPortHolderRoots roots{{lockDir.path()}, "/proc"};

    // --list's look, and the claim before an open.
    QCOMPARE(FindPortHolder(port.Path(), roots).value_or(TPortHolder{}).Pid,
             held ? holder.processId() : 0);
    {
        const TClaimResult claim = ClaimPort(port.Path(), roots);
        QCOMPARE(HolderOf(claim).value_or(TPortHolder{}).Pid, held ? holder.processId() : 0);
        QCOMPARE(claim.Claim.Taken(), !held);
    }
    QCOMPARE(Snapshot(lock), before);
    QVERIFY(NothingWritten(port));
    holder.kill();
    holder.waitForFinished();
}

void TestPortClaim::holdersOutsideOurPidNamespace_data() {
    QTest::addColumn<bool>("sibling");  // the holder in a namespace of its own, else on the host
    QTest::newRow("a holder on the host") << false;
    QTest::newRow("a holder in a sibling namespace, naming its PID there") << true;
}

void TestPortClaim::holdersOutsideOurPidNamespace() {
    // Run in a container that shares /dev and the lock directory: a lock's PID that names no
    // process we can see may still name a live one outside.
    QFETCH(bool, sibling);
    TVirtualPort port;
    QTemporaryDir lockDir;
    const QString lock = lockDir.filePath(LockFileNames(port.Path()).first());
    QProcess holder;
    if (sibling) {
        holder.start("unshare", InPidNamespace({"sh", "-c",
                                                QStringLiteral("echo $$ >%1.new && mv %1.new %1 "
                                                               "&& exec sleep 60 <%2")
                                                    .arg(lock, port.Path())}));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lock) || holder.state() == QProcess::NotRunning,
                                 60000);
    } else {
        holder.setStandardInputFile(port.Path());
        holder.start("sleep", {"60"});
        QVERIFY(holder.waitForStarted());
        QVERIFY(WriteFile(lock, TenDigitLock(holder.processId())));
    }
    if (holder.state() == QProcess::NotRunning)
        QSKIP(qPrintable("no PID namespace can be made here: " + holder.readAllStandardError()));
    const QByteArray before = Snapshot(lock);

    QProcess claimer;
    claimer.start("unshare", InPidNamespace({ORVINTO_CLAIMPORT, port.Path(), lockDir.path()}));
    QVERIFY(claimer.waitForFinished(60000));
    QCOMPARE(claimer.readAllStandardOutput(),
             "held: another program (lock file " + lock.toUtf8() +
                 "; a process outside this container may hold it)\n");
    QCOMPARE(Snapshot(lock), before);
    QVERIFY(NothingWritten(port));
    holder.kill();
    holder.waitForFinished();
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
    const QString listed = ProblemOf(LockProblem(port.Path(), roots), port.Path());
    QCOMPARE(::setresuid(0, 0, 0), 0);

    QVERIFY(!HolderOf(claim));
    QVERIFY(!claim.Claim.Taken());
    const QString expected = QStringLiteral(
                                 "Cannot open %1: its lock file %2 is stale (PID %3 has ended), "
                                 "but only root may remove it: sudo rm %2")
                                 .arg(port.Path(), lock)
                                 .arg(pid);
    QCOMPARE(ProblemOf(claim.Refusal, port.Path()), expected);
    QCOMPARE(listed, expected);
    QCOMPARE(Snapshot(lock), "file " + TenDigitLock(pid));
}

void TestPortClaim::aNameTooLongForALockFile() {
    // A device under a name as long as a directory entry may be: "LCK.." and it is longer.
    TVirtualPort port;
    QTemporaryDir dir, lockDir;
    const QString device = dir.filePath(QString(NAME_MAX, u'u'));
    QVERIFY(QFile::link(port.Path(), device));
    const TPortHolderRoots roots{{lockDir.path()}, "/proc"};
    const QString problem = QStringLiteral(
                                "Cannot open %1: its name is too long for a lock file, by which "
                                "other programs would see that it is in use.")
                                .arg(device);

    QVERIFY(!FindPortHolder(device, roots));
    QCOMPARE(ProblemOf(LockProblem(device, roots), device), problem);
    const TClaimResult claim = ClaimPort(device, roots);
    QVERIFY(!HolderOf(claim));
    QVERIFY(!claim.Claim.Taken());
    QCOMPARE(ProblemOf(claim.Refusal, device), problem);
    QVERIFY(NothingWritten(port));
    QCOMPARE(QDir(lockDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

QTEST_GUILESS_MAIN(TestPortClaim)
#include "test_portclaim.moc"
