#include "lockfiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "paths.h"
#include "processes.h"

namespace {

// Lock files are a few bytes, Qt's a hundred or so; more than this is not a lock we know.
constexpr qint64 kLockSizeLimit = 1024;

// Where a stale lock is moved before it is deleted: a name in the same directory that no other
// program uses.
QString AsideName(const QString& path) {
    const QFileInfo lock(path);
    return lock.dir().filePath(QStringLiteral(".%1.stale.%2").arg(lock.fileName()).arg(::getpid()));
}

// The content of the small file open at `fd`, in one read; empty when it is larger than a lock.
std::optional<QByteArray> ReadLock(int fd) {
    char buffer[kLockSizeLimit + 1];
    const ssize_t size = ::pread(fd, buffer, sizeof buffer, 0);
    if (size < 0 || size > kLockSizeLimit) return std::nullopt;
    return QByteArray(buffer, size);
}

// A lock file opened for reading, with what it held when it was opened.
class TOpenLock {
public:
    explicit TOpenLock(const QString& path);
    ~TOpenLock() {
        if (FFd >= 0) ::close(FFd);
    }
    TOpenLock(const TOpenLock&) = delete;
    TOpenLock& operator=(const TOpenLock&) = delete;

    bool Present() const { return FPresent; }
    uid_t Owner() const { return FStat.st_uid; }
    // Whether it is the file `dev` and `ino` name.
    bool Is(dev_t dev, ino_t ino) const { return FStat.st_dev == dev && FStat.st_ino == ino; }
    // The content of a small regular file; empty for anything else.
    const std::optional<QByteArray>& Content() const { return FContent; }
    // Takes the file's flock, which stays ours until it is closed; false when another has it,
    // or a POSIX lock.
    bool Lock() const;
    // Removes it from `path`, provided that is still this file, as it was read; EBUSY when
    // another had taken its place.
    int Remove(const QString& path) const;

private:
    int FFd = -1;
    bool FPresent = false;
    struct stat FStat {};
    std::optional<QByteArray> FContent;

    std::optional<QByteArray> ReadContent() const;
};

// Only a regular file is opened: a device would be taken, and a FIFO or a link could hang or
// lead anywhere.
TOpenLock::TOpenLock(const QString& path) {
    const QByteArray name = PathBytes(path);
    struct stat found {};
    if (::lstat(name.constData(), &found) != 0) {
        // A name too long for the directory cannot be there; anything else may hide a lock.
        FPresent = errno != ENOENT && errno != ENAMETOOLONG;
        return;
    }
    FPresent = true;
    FStat = found;
    if (!S_ISREG(found.st_mode) || found.st_size > kLockSizeLimit) return;
    FFd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (FFd < 0 && errno == ENOENT) FPresent = false;  // removed meanwhile
    if (FFd < 0 || ::fstat(FFd, &FStat) != 0 || !S_ISREG(FStat.st_mode) ||
        FStat.st_ino != found.st_ino || FStat.st_dev != found.st_dev)
        return;
    FContent = ReadContent();
}

std::optional<QByteArray> TOpenLock::ReadContent() const {
    return ReadLock(FFd);
}

bool TOpenLock::Lock() const {
    if (FFd < 0 || ::flock(FFd, LOCK_EX | LOCK_NB) != 0) return false;
    struct flock posix {};
    posix.l_type = F_WRLCK;
    posix.l_whence = SEEK_SET;
    return ::fcntl(FFd, F_OFD_GETLK, &posix) == 0 && posix.l_type == F_UNLCK;
}

int TOpenLock::Remove(const QString& path) const {
    return RemoveLockIfUnchanged(path, FStat, FContent.value_or(QByteArray()));
}

// What a lock naming `pid` says of its port, from that PID alone: ours, held, or Stale when its
// process has provably ended.
TLockState StateOfPid(qint64 pid, const QString& proc, uid_t owner) {
    using enum TLockState::TKind;
    // In a container, our PID may be another namespace's process's as well.
    if (pid == ::getpid())
        return InInitialPidNamespace(proc) ? TLockState{Own, pid, owner}
                                           : TLockState{Held, 0, owner, 0, true};
    if (ProcessRuns(pid, proc)) return {Held, pid, owner};
    // Its PID may be one in a container's namespace, where its process runs.
    const std::optional<qint64> inner = ProcessWithInnerPid(pid, proc);
    if (inner && *inner != 0) return {Held, *inner, owner};
    // Where /proc hides others' processes, or in a container, a PID we do not see may be alive.
    if (!inner) return {Held, 0, owner};
    if (!InInitialPidNamespace(proc)) return {Held, 0, owner, 0, true};
    return {Stale, pid, owner};
}

}  // namespace

int RemoveLockIfUnchanged(const QString& path, const struct stat& judged,
                          const QByteArray& content) {
    // Moved aside first, where nobody else looks: then what was moved is known for certain, and
    // only the very file that was judged stale is deleted. A lock that another program wrote in
    // its place meanwhile is put back.
    const QByteArray name = PathBytes(path);
    const QByteArray aside = PathBytes(AsideName(path));
    if (::renameat2(AT_FDCWD, name.constData(), AT_FDCWD, aside.constData(), RENAME_NOREPLACE) !=
        0) {
        // A file system that cannot promise not to replace: the name is ours alone anyway.
        if (errno != EINVAL || ::rename(name.constData(), aside.constData()) != 0)
            return errno == ENOENT ? 0 : errno;
    }
    struct stat moved {};
    const int fd = ::open(aside.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && ::fstat(fd, &moved) == 0 && moved.st_dev == judged.st_dev &&
        moved.st_ino == judged.st_ino && ReadLock(fd) == content) {
        ::close(fd);
        ::unlink(aside.constData());
        return 0;
    }
    if (fd >= 0) ::close(fd);
    // Someone's: back under its name, unless yet another lock has taken that name meanwhile, in
    // which case it stays where it is rather than be lost.
    if (::link(aside.constData(), name.constData()) == 0) ::unlink(aside.constData());
    return EBUSY;
}

QStringList LockFileNames(const QString& device, const QStringList& links) {
    QStringList names;
    const auto add = [&names](const QString& path) {
        if (path.isEmpty()) return;
        QString qtName = path.startsWith(QLatin1String("/dev/")) ? path.mid(5) : path;
        qtName.replace(u'/', u'_');
        for (const QString& name : {qtName, QFileInfo(path).fileName()})
            if (!names.contains(QStringLiteral("LCK..") + name))
                names.append(QStringLiteral("LCK..") + name);
    };
    add(device);
    add(CanonicalPath(device));
    for (const QString& link : links) add(link);
    return names;
}

QStringList LockDirectories(const QStringList& dirs) {
    QStringList existing;
    for (const QString& dir : dirs) {
        const QFileInfo info(dir);
        const QString real = info.canonicalFilePath();
        if (info.isDir() && !existing.contains(real)) existing.append(real);
    }
    return existing;
}

QList<qint64> PidsInLock(const QByteArray& content) {
    QList<qint64> pids;
    // ASCII: digits after any blanks, and then the end, a blank or a NUL.
    qsizetype at = 0;
    while (at < content.size() && (content[at] == ' ' || content[at] == '\t')) ++at;
    qsizetype end = at;
    while (end < content.size() && end - at < 11 && content[end] >= '0' && content[end] <= '9')
        ++end;
    const bool ended = end == content.size() || content[end] == ' ' || content[end] == '\t' ||
                       content[end] == '\r' || content[end] == '\n' || content[end] == '\0';
    if (end > at && ended) {
        const qint64 pid = content.sliced(at, end - at).toLongLong();
        if (pid > 0 && pid <= INT_MAX) pids.append(pid);
    }
    // Binary: the four bytes of a PID no larger than any the kernel gives. Four printable bytes
    // are always larger, so only text with a NUL in it reads both ways.
    constexpr qint32 kLargestPid = 4194304;  // PID_MAX_LIMIT
    if (content.size() == 4) {
        qint32 binary = 0;
        std::memcpy(&binary, content.constData(), sizeof binary);
        if (binary > 0 && binary <= kLargestPid && !pids.contains(binary)) pids.append(binary);
    }
    return pids;
}

QByteArray OwnLockContent() {
    return QByteArray::number(::getpid()).rightJustified(10, ' ') + '\n';
}

bool IsOwnLock(const QString& path, dev_t dev, ino_t ino) {
    const TOpenLock lock(path);
    return lock.Is(dev, ino) && lock.Content() == OwnLockContent();
}

TLockState LockStateOf(const QString& path, const QString& proc, TStaleLock stale) {
    using enum TLockState::TKind;
    const TOpenLock lock(path);
    if (!lock.Present()) return {};
    const QList<qint64> pids = lock.Content() ? PidsInLock(*lock.Content()) : QList<qint64>();
    if (pids.isEmpty()) return {Held, 0, lock.Owner()};
    // Held when any reading of it names a process that may be alive.
    std::optional<TLockState> own;
    for (const qint64 pid : pids) {
        const TLockState state = StateOfPid(pid, proc, lock.Owner());
        if (state.Kind == Held) return state;
        if (state.Kind == Own) own = state;
    }
    if (own) return *own;
    if (!lock.Lock()) return {Held, 0, lock.Owner()};
    TLockState state{Stale, pids.first(), lock.Owner()};
    if (stale == TStaleLock::Remove) state.RemoveError = lock.Remove(path);
    return state;
}
