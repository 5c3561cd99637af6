/*
 * Finds who else holds a serial device, in two steps: lock files under the lock directories, then
 * the descriptors of other processes under the proc tree. Lock files are found by ExistingLocks
 * and judged by the process id PidInLock reads from them and whether ProcessAlive finds that
 * process. RemoveStaleLocks uses the same lookup to delete only the locks whose process is gone.
 * All paths come from TPortHolderRoots, so a test can point every lookup at its own trees.
 */
#include "portholder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "lockfiles.h"

namespace {

// Lock files are a few bytes; more than this is not a lock we know.
constexpr qint64 kLockSizeLimit = 128;

// The command name from <proc>/<pid>/comm, trimmed of its line end; empty when that file cannot be
// opened.
QString ProgramOf(qint64 pid, const QString& proc) {
    QFile comm(QStringLiteral("%1/%2/comm").arg(proc).arg(pid));
    if (!comm.open(QIODevice::ReadOnly)) return {};
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

// Each lock file of `device`, once, whichever of the directories (often one the other's link)
// it is found through.
QStringList ExistingLocks(const QString& device, const QStringList& lockDirs) {
    QStringList locks;
    QSet<QString> seen;
    for (const QString& dir : lockDirs)
        for (const QString& name : LockFileNames(device)) {
            const QFileInfo lock(QDir(dir).filePath(name));
            // exists() follows the link and is false for a dangling one, so isSymLink keeps such a
            // lock in the list.
            if (!lock.exists() && !lock.isSymLink()) continue;
            const QString real = lock.canonicalFilePath();
            // A lock is keyed by its canonical path, or by its own path when it dangles and has
            // none. When /var/lock links to /run/lock, /var/lock/<name> resolves to
            // /run/lock/<name>, is already seen and is not listed twice.
            if (!seen.contains(real.isEmpty() ? lock.absoluteFilePath() : real)) {
                seen.insert(real.isEmpty() ? lock.absoluteFilePath() : real);
                locks.append(lock.absoluteFilePath());
            }
        }
    return locks;
}

std::optional<QByteArray> ReadLock(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // At most kLockSizeLimit bytes are read, however large the file.
    return file.read(kLockSizeLimit);
}

std::optional<TPortHolder> LockHolder(const QString& device, const TPortHolderRoots& roots) {
    for (const QString& lock : ExistingLocks(device, roots.LockDirs)) {
        const std::optional<QByteArray> content = ReadLock(lock);
        const std::optional<qint64> pid = content ? PidInLock(*content) : std::nullopt;
        // An unreadable lock, or one with no process id, counts at once as held by an unknown
        // program: Pid 0, which DescribeHolder names "another program". Later locks are not looked
        // at.
        if (!pid) return TPortHolder{};
        // A lock whose process is dead is passed over, so the next lock, or else the descriptor
        // scan, decides.
        if (ProcessAlive(*pid)) return TPortHolder{*pid, ProgramOf(*pid, roots.Proc)};
    }
    return std::nullopt;
}

// Only the entries of the proc tree named wholly by digits are processes; an empty name is not
// one.
bool IsDigits(const char* name) {
    if (*name == '\0') return false;
    for (; *name != '\0'; ++name)
        if (*name < '0' || *name > '9') return false;
    return true;
}

// Whether one of the descriptors in the fd directory `fds` refers to the device. The link's
// text tells most descriptors apart without touching what they refer to; only another device
// node is looked at.
bool HasOpen(int fds, const QByteArray& path, dev_t rdev) {
    // On success the DIR owns fds and closedir closes it; on failure it is closed here, so every
    // path closes the descriptor passed in.
    DIR* dir = ::fdopendir(fds);
    if (dir == nullptr) {
        ::close(fds);
        return false;
    }
    bool found = false;
    char target[PATH_MAX];
    while (!found) {
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) break;
        const ssize_t size = ::readlinkat(fds, entry->d_name, target, sizeof target - 1);
        // Links such as sockets and pipes do not start with '/' and are skipped without a stat.
        if (size <= 0 || target[0] != '/') continue;
        const QByteArrayView link(target, size);
        struct stat st {};
        // Equal link text matches at once. Any other /dev path is followed by fstatat and counts
        // when it is a character device with the same device number, such as a second node for the
        // same device.
        found = link == path ||
                (link.startsWith("/dev/") && ::fstatat(fds, entry->d_name, &st, 0) == 0 &&
                 S_ISCHR(st.st_mode) && st.st_rdev == rdev);
    }
    ::closedir(dir);
    return found;
}

std::optional<TPortHolder> OpenHolder(const QString& device, const QString& proc) {
    struct stat target {};
    const QByteArray path = QFile::encodeName(QFileInfo(device).canonicalFilePath());
    // A device that does not resolve, or is not a character device, has no holder by descriptor.
    if (path.isEmpty() || ::stat(path.constData(), &target) != 0 || !S_ISCHR(target.st_mode))
        return std::nullopt;
    DIR* processes = ::opendir(QFile::encodeName(proc).constData());
    if (processes == nullptr) return std::nullopt;
    const QByteArray self = QByteArray::number(::getpid());
    std::optional<TPortHolder> holder;
    while (!holder) {
        const dirent* entry = ::readdir(processes);
        if (entry == nullptr) break;
        // Our own process is skipped, so that our own descriptors never count as another holder.
        if (!IsDigits(entry->d_name) || self == entry->d_name) continue;
        const int fds =
            ::openat(::dirfd(processes), (QByteArray(entry->d_name) + "/fd").constData(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A process whose fd directory cannot be opened, such as another user's, is passed over.
        if (fds >= 0 && HasOpen(fds, path, target.st_rdev)) {
            const qint64 pid = QByteArray(entry->d_name).toLongLong();
            holder = TPortHolder{pid, ProgramOf(pid, proc)};
        }
    }
    ::closedir(processes);
    return holder;
}

}  // namespace

QString DescribeHolder(const TPortHolder& holder) {
    // A Pid of 0 or less means the program is not known.
    if (holder.Pid <= 0) return QStringLiteral("another program");
    if (holder.Program.isEmpty()) return QStringLiteral("PID %1").arg(holder.Pid);
    return QStringLiteral("%1 (PID %2)").arg(holder.Program).arg(holder.Pid);
}

std::optional<TPortHolder> FindPortHolder(const QString& device, const TPortHolderRoots& roots) {
    // The lock files are checked first; /proc is scanned only when no lock names a holder.
    if (auto holder = LockHolder(device, roots)) return holder;
    return OpenHolder(device, roots.Proc);
}

void RemoveStaleLocks(const QString& device, const TPortHolderRoots& roots) {
    for (const QString& lock : ExistingLocks(device, roots.LockDirs)) {
        const std::optional<QByteArray> content = ReadLock(lock);
        // A lock with no process id that can be read is never removed here.
        const std::optional<qint64> pid = content ? PidInLock(*content) : std::nullopt;
        // Read again just before: a lock rewritten meanwhile by a live owner stays.
        if (pid && !ProcessAlive(*pid) && ReadLock(lock) == content) QFile::remove(lock);
    }
}
