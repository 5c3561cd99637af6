#include "portholder.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/kcmp.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "descriptorlook.h"
#include "devicelinks.h"
#include "passivewatchers.h"
#include "paths.h"
#include "processes.h"

namespace {

constexpr int kStatFlags = AT_STATX_DONT_SYNC;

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
void LookThroughTableAt(int root, const char* fdDir, const TLookedForDevices& wanted,
                        TTableFindings& found) {
    const int fds = ::openat(root, fdDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fds < 0) return;
    LookThroughTable(fds, wanted, found);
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

// Whether the threads `a` and `b` share a descriptor table: 0 when they do, and otherwise 1 or
// 2 as kcmp orders their tables (by their addresses, scrambled alike for every comparison of one
// boot), 3 when it cannot order them, -1 when it will not compare them.
long CompareTables(pid_t a, pid_t b) {
    return ::syscall(SYS_kcmp, a, b, KCMP_FILES, 0, 0);
}

// Whether the comparison was refused: a thread we may not compare is one whose descriptors we
// may not see either (the same permission guards both), so looking would tell nothing.
bool Refused(long order) {
    return order < 0 && (errno == EPERM || errno == EACCES);
}

// The large descriptor tables of a process's threads, other than its leader's, each kept once,
// by a thread that has it. They are kept in kcmp's order, so that a thread's table is found among
// them in a few comparisons, however many tables the threads keep.
class TThreadTables {
public:
    // Whether `tid`'s table is not among those kept yet; it is then kept. A kernel without the
    // comparison has every thread's table looked at.
    bool IsNew(pid_t tid) {
        std::size_t low = 0;
        std::size_t high = FTables.size();
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            const long order = CompareTables(FTables[middle], tid);
            if (order == 0 || Refused(order)) return false;
            if (order < 0) return true;
            if (order == 1) {
                low = middle + 1;  // the kept table comes first
            } else if (order == 2) {
                high = middle;
            } else {
                return IsNewUnordered(tid);
            }
        }
        FTables.insert(FTables.begin() + std::ptrdiff_t(low), tid);
        return true;
    }

private:
    std::vector<pid_t> FTables;

    // Compared with each table, for a kernel that tells only whether two tables are the same.
    bool IsNewUnordered(pid_t tid) {
        for (const pid_t other : FTables)
            if (CompareTables(other, tid) == 0) return false;
        FTables.push_back(tid);
        return true;
    }
};

// A table of this many descriptors or fewer costs less to look through than to find among the
// others (a comparison for each halving of them), so it is looked through, however often seen.
constexpr qint64 kSmallTable = 16;

// Adds what the descriptor tables of the threads of `pid` other than its leader's lead to, each
// table once: most threads share their leader's, and cost one comparison each.
void LookThroughOtherTables(int root, const char* pid, bool countsDescriptors,
                            const TLookedForDevices& wanted, TTableFindings& found) {
    char path[2 * NAME_MAX + 16];
    std::snprintf(path, sizeof path, "%s/task", pid);
    const int tasks = ::openat(root, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tasks < 0) return;
    const auto leader = pid_t(std::atoi(pid));
    TThreadTables tables;
    alignas(dirent64) char entries[4096];
    for (ssize_t size; (size = ::getdents64(tasks, entries, sizeof entries)) > 0;) {
        for (ssize_t offset = 0; offset < size;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + offset);
            offset += entry->d_reclen;
            if (!IsDigits(entry->d_name)) continue;
            const auto tid = pid_t(std::atoi(entry->d_name));
            if (tid == leader) continue;
            if (const long order = CompareTables(leader, tid); order == 0 || Refused(order))
                continue;
            std::snprintf(path, sizeof path, "%s/task/%s/fd", pid, entry->d_name);
            const qint64 counted = countsDescriptors ? DescriptorCount(root, path) : qint64(-1);
            if (counted == 0 ||
                ((counted < 0 || counted > kSmallTable) && !tables.IsNew(tid)))
                continue;
            LookThroughTableAt(root, path, wanted, found);
        }
    }
    ::close(tasks);
}

// The terminal of the session of `pid`, as /proc/<pid>/stat's tty_nr gives it; 0 for none.
unsigned SessionTerminalOf(int root, const char* pid) {
    char path[NAME_MAX + 8];
    std::snprintf(path, sizeof path, "%s/stat", pid);
    const int fd = ::openat(root, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[512];
    const ssize_t size = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (size <= 0) return 0;
    text[size] = '\0';
    // After the command name, which may hold any character: state, ppid, pgrp, session, tty_nr.
    const char* end = std::strrchr(text, ')');
    unsigned ttyNr = 0;
    if (end == nullptr || std::sscanf(end + 1, " %*c %*d %*d %*d %u", &ttyNr) != 1) return 0;
    return ttyNr;
}

// What the process `pid` holds of the devices looked for: what its descriptor tables lead to,
// and its session's terminal, when one of its descriptors is /dev/tty. A session keeps a
// terminal only while some descriptor leads to it (the kernel lets go of it with the last), so a
// session that holds a port without a descriptor of the port itself holds one of /dev/tty.
std::vector<int> HeldBy(int root, const char* pid, bool countsDescriptors,
                        const TLookedForDevices& wanted) {
    TTableFindings found;
    char fdDir[NAME_MAX + 8];
    std::snprintf(fdDir, sizeof fdDir, "%s/fd", pid);
    // Listed without asking first how many descriptors there are: that costs a process with
    // descriptors as much as it spares a kernel thread, which has none, and machines with many
    // processes have them in user programs.
    LookThroughTableAt(root, fdDir, wanted, found);
    // A thread may keep a table of its own (unshare(CLONE_FILES)), or outlive its leader,
    // whose table went with it: such a table shows only under the thread's own task entry.
    if (ThreadsOf(root, pid) > 1)
        LookThroughOtherTables(root, pid, countsDescriptors, wanted, found);
    if (found.SessionTerminal) wanted.MatchTerminal(SessionTerminalOf(root, pid), found.Opened);
    return std::move(found.Opened);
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
    const TLookedForDevices wanted(devices);
    if (wanted.IsEmpty()) return holders;
    DIR* processes = ::opendir(QFile::encodeName(proc).constData());
    if (processes == nullptr) return holders;
    char self[16];
    std::snprintf(self, sizeof self, "%d", int(::getpid()));
    const int root = ::dirfd(processes);
    const bool countsDescriptors = CountsDescriptors(root);
    while (const dirent* entry = ::readdir(processes)) {
        if (!IsDigits(entry->d_name) || std::strcmp(entry->d_name, self) == 0) continue;
        const std::vector<int> held = HeldBy(root, entry->d_name, countsDescriptors, wanted);
        if (held.empty()) continue;
        const qint64 pid = std::atoll(entry->d_name);
        if (IsPassiveWatcher(pid, proc)) continue;
        const TPortHolder holder{pid, StdString(ProgramOf(pid, proc)), {}};
        for (const int index : held)
            for (const QString& device : wanted.NamesOf(index))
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

QStringList LinksOf(const QString& device, const TPortHolderRoots& roots) {
    return roots.LinksOf ? roots.LinksOf(device) : TDeviceLinks(roots.Dev).To(device);
}

std::optional<TPortHolder> LockedHolder(const QString& device, const TPortHolderRoots& roots) {
    // A lock under any name the port goes by keeps us off, as a program that opened it by that
    // name may have written it there.
    const QStringList names = LockFileNames(device, LinksOf(device, roots));
    for (const QString& dir : LockDirectories(roots.LockDirs))
        for (const QString& name : names) {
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
