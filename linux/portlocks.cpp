#include "portlocks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "accounts.h"
#include "lockfiles.h"
#include "paths.h"

namespace {

// A lock found in the way again and again is someone's, being taken and let go of.
constexpr int kAttempts = 3;

// The directories this process writes its locks in: each that exists, as programs that share
// ports look in either; the first one named when none does, to say so.
QStringList LockDirsOf(const TPortHolderRoots& roots) {
    const QStringList existing = LockDirectories(roots.LockDirs);
    return existing.isEmpty() ? roots.LockDirs.mid(0, 1) : existing;
}

// Whether every lock name of `device` fits a directory entry.
bool LockNamesFit(const QString& device) {
    const QStringList names = LockFileNames(device);
    return std::all_of(names.begin(), names.end(), [](const QString& name) {
        return PathBytes(name).size() <= NAME_MAX;
    });
}

TRefusalReason LockDirFault(const QString& dir, int error) {
    using enum TLockDirFault::TKind;
    const TLockDirFault::TKind kind = error == ENOSPC || error == EDQUOT ? Full
                                      : error == EROFS                   ? ReadOnly
                                      : error == ENOENT                  ? Missing
                                                                         : Other;
    return TLockDirFault{kind, StdString(dir), std::strerror(error)};
}

// A stale lock that only its owner or root may remove, /run/lock having the sticky bit.
TRefusalReason StaleLockOfOther(const QString& lock, const TLockState& state) {
    return TStaleLockOfOther{StdString(lock), state.Pid,
                             state.Owner == 0 ? String("root") : StdString(UserName(state.Owner))};
}

// Why a stale lock could not be removed.
TRefusalReason RemoveFault(const QString& lock, const TLockState& state) {
    if (state.RemoveError == EPERM || state.RemoveError == EACCES)
        return StaleLockOfOther(lock, state);
    return LockDirFault(QFileInfo(lock).path(), state.RemoveError);
}

// Whether we may remove a file of `owner` from `dir`: in a directory with the sticky bit, as
// /run/lock is, only its owner, the directory's and root may.
bool MayRemove(const QString& dir, uid_t owner) {
    struct stat st {};
    const QByteArray path = QFile::encodeName(dir);
    if (::access(path.constData(), W_OK) != 0 || ::stat(path.constData(), &st) != 0) return false;
    const uid_t self = ::geteuid();
    return (st.st_mode & S_ISVTX) == 0 || self == 0 || owner == self || st.st_uid == self;
}

// Creates this process's lock at `path`; the errno when it cannot.
int CreateLock(const QString& path, TPortLocks& locks) {
    const QByteArray name = PathBytes(path);
    const int fd = ::open(name.constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    const QByteArray content = OwnLockContent();
    const ssize_t written = ::write(fd, content.constData(), size_t(content.size()));
    const int error = written == content.size() ? 0 : written < 0 ? errno : ENOSPC;
    struct stat made {};
    ::fstat(fd, &made);
    ::close(fd);
    if (error != 0) {
        ::unlink(name.constData());
        return error;
    }
    locks.Add(path, made.st_dev, made.st_ino);
    return 0;
}

// Takes our lock at `path`, removing a stale one on the way; false, with the holder or the
// problem in `taking`, when it cannot.
bool TakeLock(const QString& path, const QString& proc, TLockTaking& taking) {
    using enum TLockState::TKind;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const int error = CreateLock(path, taking.Locks);
        if (error == 0) return true;
        if (error != EEXIST) {
            taking.Problem = LockDirFault(QFileInfo(path).path(), error);
            return false;
        }
        const TLockState state = LockStateOf(path, proc, TStaleLock::Remove);
        if (state.Kind == Own) return true;
        if (state.Kind == Held) {
            taking.Holder = LockHolder(state, path, proc);
            return false;
        }
        // EBUSY: it changed as it was being removed, and is looked at again.
        if (state.Kind == Stale && state.RemoveError != 0 && state.RemoveError != EBUSY) {
            taking.Problem = RemoveFault(path, state);
            return false;
        }
    }
    taking.Holder = TPortHolder{0, {}, StdString(path)};
    return false;
}

}  // namespace

TPortLocks::TPortLocks(TPortLocks&& other) noexcept : FLocks(std::exchange(other.FLocks, {})) {}

TPortLocks& TPortLocks::operator=(TPortLocks&& other) noexcept {
    if (this != &other) {
        Release();
        FLocks = std::exchange(other.FLocks, {});
    }
    return *this;
}

TPortLocks::~TPortLocks() {
    Release();
}

void TPortLocks::Add(const QString& path, dev_t dev, ino_t ino) {
    FLocks.append({path, dev, ino});
}

void TPortLocks::Release() {
    for (const TLock& lock : std::exchange(FLocks, {}))
        if (IsOwnLock(lock.Path, lock.Dev, lock.Ino))
            ::unlink(PathBytes(lock.Path).constData());
}

TLockTaking TakePortLocks(const QString& device, const TPortHolderRoots& roots) {
    TLockTaking taking;
    if (!LockNamesFit(device)) {
        taking.Problem = TNameTooLong{};
        return taking;
    }
    for (const QString& dir : LockDirsOf(roots))
        for (const QString& name : LockFileNames(device))
            if (!TakeLock(QDir(dir).filePath(name), roots.Proc, taking)) {
                taking.Locks.Release();  // none of ours is left to keep others off for nothing
                return taking;
            }
    return taking;
}

std::optional<TRefusalReason> LockProblem(const QString& device, const TPortHolderRoots& roots) {
    if (!LockNamesFit(device)) return TNameTooLong{};
    for (const QString& dir : LockDirsOf(roots)) {
        const QByteArray path = PathBytes(dir);
        if (::access(path.constData(), W_OK) != 0) return LockDirFault(dir, errno);
        struct statvfs fs {};
        if (::statvfs(path.constData(), &fs) == 0 &&
            (fs.f_bavail == 0 || (fs.f_files != 0 && fs.f_favail == 0)))
            return LockDirFault(dir, ENOSPC);
        for (const QString& name : LockFileNames(device)) {
            const QString lock = QDir(dir).filePath(name);
            const TLockState state = LockStateOf(lock, roots.Proc);
            if (state.Kind == TLockState::TKind::Stale && !MayRemove(dir, state.Owner))
                return StaleLockOfOther(lock, state);
        }
    }
    return {};
}
