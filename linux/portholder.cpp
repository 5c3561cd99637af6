#include "portholder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include "lockfiles.h"
#include "passivewatchers.h"

namespace {

// Lock files are a few bytes; more than this is not a lock we know.
constexpr qint64 kLockSizeLimit = 128;

// The kernel's name for the process, which is cut to 15 characters: the program file's name
// when that name is how it begins (a script keeps its own name rather than its interpreter's).
QString ProgramOf(qint64 pid, const QString& proc) {
    const QString process = QStringLiteral("%1/%2").arg(proc).arg(pid);
    QFile comm(process + QStringLiteral("/comm"));
    if (!comm.open(QIODevice::ReadOnly)) return {};
    const QString name = QString::fromLocal8Bit(comm.readAll()).trimmed();
    const QString file =
        QFileInfo(QFileInfo(process + QStringLiteral("/exe")).symLinkTarget()).fileName();
    return !name.isEmpty() && file.startsWith(name) ? file : name;
}

// Each lock file of `device`, once, whichever of the directories (often one the other's link)
// it is found through.
QStringList ExistingLocks(const QString& device, const QStringList& lockDirs) {
    QStringList locks;
    QSet<QString> seen;
    for (const QString& dir : lockDirs)
        for (const QString& name : LockFileNames(device)) {
            const QFileInfo lock(QDir(dir).filePath(name));
            if (!lock.exists() && !lock.isSymLink()) continue;
            const QString real = lock.canonicalFilePath();
            const QString key = real.isEmpty() ? lock.absoluteFilePath() : real;
            if (seen.contains(key)) continue;
            seen.insert(key);
            locks.append(lock.absoluteFilePath());
        }
    return locks;
}

std::optional<QByteArray> ReadLock(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.read(kLockSizeLimit);
}

std::optional<TPortHolder> LockHolder(const QString& device, const TPortHolderRoots& roots) {
    for (const QString& lock : ExistingLocks(device, roots.LockDirs)) {
        const std::optional<QByteArray> content = ReadLock(lock);
        const std::optional<qint64> pid = content ? PidInLock(*content) : std::nullopt;
        if (!pid) return TPortHolder{};
        if (ProcessAlive(*pid)) return TPortHolder{*pid, ProgramOf(*pid, roots.Proc)};
    }
    return std::nullopt;
}

bool IsDigits(const char* name) {
    if (*name == '\0') return false;
    for (; *name != '\0'; ++name)
        if (*name < '0' || *name > '9') return false;
    return true;
}

// The devices a FindOpenHolders pass looks for, by the two ways a descriptor can name one.
struct TWanted {
    QHash<QByteArray, QStringList> ByPath;  // its real path
    QHash<dev_t, QStringList> ByNumber;     // its device number, for another node of it
};

TWanted WantedOf(const QStringList& devices) {
    TWanted wanted;
    for (const QString& device : devices) {
        struct stat target {};
        const QByteArray path = QFile::encodeName(QFileInfo(device).canonicalFilePath());
        if (path.isEmpty() || ::stat(path.constData(), &target) != 0 || !S_ISCHR(target.st_mode))
            continue;
        wanted.ByPath[path].append(device);
        wanted.ByNumber[target.st_rdev].append(device);
    }
    return wanted;
}

// The wanted devices that one of the descriptors in the fd directory `fds` refers to. The
// link's text tells most descriptors apart without touching what they refer to; only another
// device node is looked at.
QStringList OpenedIn(int fds, const TWanted& wanted) {
    DIR* dir = ::fdopendir(fds);
    if (dir == nullptr) {
        ::close(fds);
        return {};
    }
    QStringList opened;
    char target[PATH_MAX];
    while (const dirent* entry = ::readdir(dir)) {
        const ssize_t size = ::readlinkat(fds, entry->d_name, target, sizeof target - 1);
        if (size <= 0 || target[0] != '/') continue;
        const QByteArray link(target, size);
        struct stat st {};
        if (const auto byPath = wanted.ByPath.constFind(link); byPath != wanted.ByPath.cend())
            opened += *byPath;
        else if (link.startsWith("/dev/") && ::fstatat(fds, entry->d_name, &st, 0) == 0 &&
                 S_ISCHR(st.st_mode))
            opened += wanted.ByNumber.value(st.st_rdev);
    }
    ::closedir(dir);
    return opened;
}

std::optional<TPortHolder> OpenHolderOf(const QString& device,
                                        const QHash<QString, TPortHolder>& openHolders) {
    if (const auto holder = openHolders.constFind(device); holder != openHolders.cend())
        return *holder;
    return std::nullopt;
}

}  // namespace

QHash<QString, TPortHolder> FindOpenHolders(const QStringList& devices, const QString& proc) {
    QHash<QString, TPortHolder> holders;
    const TWanted wanted = WantedOf(devices);
    if (wanted.ByPath.isEmpty()) return holders;
    DIR* processes = ::opendir(QFile::encodeName(proc).constData());
    if (processes == nullptr) return holders;
    const QByteArray self = QByteArray::number(::getpid());
    while (const dirent* entry = ::readdir(processes)) {
        if (!IsDigits(entry->d_name) || self == entry->d_name) continue;
        const int fds =
            ::openat(::dirfd(processes), (QByteArray(entry->d_name) + "/fd").constData(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fds < 0) continue;
        const QStringList opened = OpenedIn(fds, wanted);
        if (opened.isEmpty()) continue;
        const qint64 pid = QByteArray(entry->d_name).toLongLong();
        if (IsPassiveWatcher(pid, proc)) continue;
        for (const QString& device : opened)
            if (!holders.contains(device)) holders.insert(device, {pid, ProgramOf(pid, proc)});
    }
    ::closedir(processes);
    return holders;
}

QString DescribeHolder(const TPortHolder& holder) {
    if (holder.Pid <= 0) return QStringLiteral("another program");
    if (holder.Program.isEmpty()) return QStringLiteral("PID %1").arg(holder.Pid);
    return QStringLiteral("%1 (PID %2)").arg(holder.Program).arg(holder.Pid);
}

std::optional<TPortHolder> FindPortHolder(const QString& device, const TPortHolderRoots& roots) {
    // The lock files are cheap; the look through every process is not, and only needed after.
    if (auto holder = LockHolder(device, roots)) return holder;
    return OpenHolderOf(device, FindOpenHolders({device}, roots.Proc));
}

std::optional<TPortHolder> FindPortHolder(const QString& device,
                                          const QHash<QString, TPortHolder>& openHolders,
                                          const TPortHolderRoots& roots) {
    if (auto holder = LockHolder(device, roots)) return holder;
    return OpenHolderOf(device, openHolders);
}

void RemoveStaleLocks(const QString& device, const TPortHolderRoots& roots) {
    for (const QString& lock : ExistingLocks(device, roots.LockDirs)) {
        const std::optional<QByteArray> content = ReadLock(lock);
        const std::optional<qint64> pid = content ? PidInLock(*content) : std::nullopt;
        // Read again just before: a lock rewritten meanwhile by a live owner stays.
        if (pid && !ProcessAlive(*pid) && ReadLock(lock) == content) QFile::remove(lock);
    }
}
