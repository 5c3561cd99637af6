#include "portholder.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/kcmp.h>
#include <linux/magic.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "passivewatchers.h"
#include "paths.h"
#include "processes.h"

namespace {

// A device as a descriptor leads to it: by its number, and a pseudo-terminal also by its node,
// since every instance of devpts (a container's, say) numbers its terminals from 0.
struct TDeviceId {
    dev_t Number = 0;
    bool OnDevpts = false;
    dev_t Dev = 0;
    quint64 Ino = 0;

    bool operator==(const TDeviceId&) const = default;
};

// The devices a FindOpenHolders pass looks for, each with the names it was asked by.
struct TWanted {
    QList<TDeviceId> Ids;
    QList<QStringList> Names;           // by index into Ids
    QHash<dev_t, QList<int>> ByNumber;  // indexes into Ids

    // The index of the wanted device `file` is, or -1.
    int Match(const struct statx& file) const {
        if (!S_ISCHR(file.stx_mode)) return -1;
        for (const int index : ByNumber.value(makedev(file.stx_rdev_major, file.stx_rdev_minor))) {
            const TDeviceId& id = Ids[index];
            if (!id.OnDevpts || (id.Dev == makedev(file.stx_dev_major, file.stx_dev_minor) &&
                                 id.Ino == file.stx_ino))
                return index;
        }
        return -1;
    }
};

constexpr int kStatFlags = AT_STATX_DONT_SYNC;  // a network file system's server is not asked
constexpr unsigned kStatMask = STATX_TYPE | STATX_INO;

TWanted WantedOf(const QStringList& devices) {
    TWanted wanted;
    for (const QString& device : devices) {
        const QByteArray path = PathBytes(device);
        struct statx file {};
        struct statfs fs {};
        if (::statx(AT_FDCWD, path.constData(), kStatFlags, kStatMask, &file) != 0 ||
            !S_ISCHR(file.stx_mode) || ::statfs(path.constData(), &fs) != 0)
            continue;
        // Any node of a device other than a pseudo-terminal opens the same device.
        const bool onDevpts = fs.f_type == DEVPTS_SUPER_MAGIC;
        const TDeviceId id{makedev(file.stx_rdev_major, file.stx_rdev_minor), onDevpts,
                           onDevpts ? makedev(file.stx_dev_major, file.stx_dev_minor) : 0,
                           onDevpts ? file.stx_ino : 0};
        qsizetype index = wanted.Ids.indexOf(id);
        if (index < 0) {
            index = wanted.Ids.size();
            wanted.Ids.append(id);
            wanted.Names.append(QStringList());
            wanted.ByNumber[id.Number].append(int(index));
        }
        wanted.Names[index].append(device);
    }
    return wanted;
}

// The largest entry getdents64 gives for a descriptor: a ten-digit name, aligned.
constexpr ssize_t kLargestFdEntry = 32;

// Adds to `opened` the wanted devices that the descriptors in the fd directory `fds` lead to.
// Each descriptor is looked at once, by what it leads to rather than by its link's text: a
// device is found by whatever node it was opened through, in whatever mount namespace.
// `counted` is how many descriptors the directory held a moment before, or -1 when not known.
void OpenedIn(int fds, qint64 counted, const TWanted& wanted, std::vector<int>& opened) {
    alignas(dirent64) char entries[16384];
    qint64 seen = 0;
    for (;;) {
        const ssize_t size = ::getdents64(fds, entries, sizeof entries);
        if (size <= 0) return;
        for (ssize_t offset = 0; offset < size;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + offset);
            offset += entry->d_reclen;
            if (entry->d_name[0] == '.') continue;
            ++seen;
            struct statx file;  // filled by statx; a thousand descriptors are not zeroed first
            if (::statx(fds, entry->d_name, kStatFlags, kStatMask, &file) != 0) {
                // What one descriptor is may not be known to us, and then none of them is.
                if (errno == EACCES || errno == EPERM) return;
                continue;  // closed meanwhile
            }
            if (const int match = wanted.Match(file); match >= 0) opened.push_back(match);
        }
        // A read with room to spare gave every descriptor but when a signal cut it short, and the
        // only signals we catch end the search before anything is opened. So once as many were
        // seen as were counted, the read that would return nothing is saved: most processes
        // have a few descriptors, and that read is a fifth of what one costs.
        if (counted >= 0 && seen >= counted && size <= ssize_t(sizeof entries) - kLargestFdEntry)
            return;
    }
}

// Whether the kernel gives an fd directory's size as the number of descriptors in it (6.2 and
// later; 0 before): this process always has some, so its own tells.
bool CountsDescriptors(int processes) {
    struct statx own;
    return ::statx(processes, "self/fd", kStatFlags, STATX_SIZE, &own) == 0 &&
           (own.stx_mask & STATX_SIZE) != 0 && own.stx_size > 0;
}

// How many descriptors the process whose fd directory is `fdDir` has, or -1 when not known.
qint64 DescriptorCount(int processes, const char* fdDir) {
    struct statx fds;
    if (::statx(processes, fdDir, kStatFlags, STATX_SIZE, &fds) != 0 ||
        (fds.stx_mask & STATX_SIZE) == 0)
        return -1;
    return qint64(fds.stx_size);
}

bool IsDigits(const char* name) {
    if (*name == '\0') return false;
    for (; *name != '\0'; ++name)
        if (*name < '0' || *name > '9') return false;
    return true;
}

// Adds what the descriptors of the fd directory at `fdDir` (relative to `root`) lead to.
void OpenedInDir(int root, const char* fdDir, qint64 counted, const TWanted& wanted,
                 std::vector<int>& opened) {
    const int fds = ::openat(root, fdDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fds < 0) return;
    OpenedIn(fds, counted, wanted, opened);
    ::close(fds);
}

// How many threads the process `pid` has: its task directory's link count is two more.
int ThreadsOf(int root, const char* pid) {
    char task[NAME_MAX + 8];
    std::snprintf(task, sizeof task, "%s/task", pid);
    struct statx tasks;
    if (::statx(root, task, kStatFlags, STATX_NLINK, &tasks) != 0 ||
        (tasks.stx_mask & STATX_NLINK) == 0 || tasks.stx_nlink < 2)
        return 0;
    return int(tasks.stx_nlink - 2);
}

// Whether a thread's descriptor table needs a look of its own: it is not that of a thread looked
// at already. A kernel without the comparison gets a look at every thread's table; a thread we
// may not compare is one whose descriptors we may not see either (the same permission guards
// both), so looking would tell nothing.
bool TableToLookAt(const std::vector<pid_t>& looked, pid_t tid) {
    for (const pid_t other : looked) {
        const long order = ::syscall(SYS_kcmp, other, tid, KCMP_FILES, 0, 0);
        if (order == 0 || (order < 0 && (errno == EPERM || errno == EACCES))) return false;
    }
    return true;
}

// Adds what the descriptor tables of the threads of `pid` other than its leader's lead to, each
// table once: most threads share their leader's, and cost one comparison each.
void OpenedInOtherTables(int root, const char* pid, const TWanted& wanted,
                         std::vector<int>& opened) {
    char path[2 * NAME_MAX + 16];
    std::snprintf(path, sizeof path, "%s/task", pid);
    const int tasks = ::openat(root, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tasks < 0) return;
    const auto leader = pid_t(std::atoi(pid));
    std::vector<pid_t> looked{leader};
    alignas(dirent64) char entries[4096];
    for (ssize_t size; (size = ::getdents64(tasks, entries, sizeof entries)) > 0;) {
        for (ssize_t offset = 0; offset < size;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + offset);
            offset += entry->d_reclen;
            if (!IsDigits(entry->d_name)) continue;
            const auto tid = pid_t(std::atoi(entry->d_name));
            if (!TableToLookAt(looked, tid)) continue;
            looked.push_back(tid);
            std::snprintf(path, sizeof path, "%s/task/%s/fd", pid, entry->d_name);
            OpenedInDir(root, path, -1, wanted, opened);
        }
    }
    ::close(tasks);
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
    if (wanted.Ids.isEmpty()) return holders;
    DIR* processes = ::opendir(QFile::encodeName(proc).constData());
    if (processes == nullptr) return holders;
    char self[16];
    std::snprintf(self, sizeof self, "%d", int(::getpid()));
    const int root = ::dirfd(processes);
    const bool countsDescriptors = CountsDescriptors(root);
    std::vector<int> opened;
    char path[2 * NAME_MAX + 16];
    while (const dirent* entry = ::readdir(processes)) {
        if (!IsDigits(entry->d_name) || std::strcmp(entry->d_name, self) == 0) continue;
        opened.clear();
        std::snprintf(path, sizeof path, "%s/fd", entry->d_name);
        // Kernel threads, most of a quiet machine's processes, have no descriptor: one statx
        // spares them an open, two reads and a close.
        const qint64 counted =
            countsDescriptors ? DescriptorCount(root, path) : qint64(-1);
        if (counted != 0) OpenedInDir(root, path, counted, wanted, opened);
        // A thread may keep a table of its own (unshare(CLONE_FILES)), or outlive its leader,
        // whose table went with it: such a table shows only under the thread's own task entry.
        if (ThreadsOf(root, entry->d_name) > 1)
            OpenedInOtherTables(root, entry->d_name, wanted, opened);
        if (opened.empty()) continue;
        const qint64 pid = std::atoll(entry->d_name);
        if (IsPassiveWatcher(pid, proc)) continue;
        const TPortHolder holder{pid, StdString(ProgramOf(pid, proc)), {}};
        for (const int index : opened)
            for (const QString& device : wanted.Names[index])
                if (!holders.contains(device)) holders.insert(device, holder);
    }
    ::closedir(processes);
    return holders;
}

std::optional<TPortHolder> LockHolder(const TLockState& state, const QString& lock,
                                      const QString& proc) {
    if (state.Kind != TLockState::TKind::Held) return std::nullopt;
    if (state.Pid == 0) return TPortHolder{0, {}, StdString(lock), state.OutOfSight};
    return TPortHolder{state.Pid, StdString(ProgramOf(state.Pid, proc)), {}};
}

std::optional<TPortHolder> LockedHolder(const QString& device, const TPortHolderRoots& roots) {
    for (const QString& dir : LockDirectories(roots.LockDirs))
        for (const QString& name : LockFileNames(device)) {
            const QString lock = QDir(dir).filePath(name);
            if (auto holder = LockHolder(LockStateOf(lock, roots.Proc), lock, roots.Proc))
                return holder;
        }
    return std::nullopt;
}

std::optional<TPortHolder> OpenHolder(const QString& device, const QString& proc) {
    return OpenHolderOf(device, FindOpenHolders({device}, proc));
}

std::optional<TPortHolder> FindPortHolder(const QString& device, const TPortHolderRoots& roots) {
    // The lock files are cheap; the look through every process is not, and only needed after.
    if (auto holder = LockedHolder(device, roots)) return holder;
    return OpenHolder(device, roots.Proc);
}

std::optional<TPortHolder> FindPortHolder(const QString& device,
                                          const QHash<QString, TPortHolder>& openHolders,
                                          const TPortHolderRoots& roots) {
    if (auto holder = LockedHolder(device, roots)) return holder;
    return OpenHolderOf(device, openHolders);
}
