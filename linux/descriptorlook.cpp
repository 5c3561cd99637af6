#include "descriptorlook.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/eventfd.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "paths.h"

namespace {

constexpr int kStatFlags = AT_STATX_DONT_SYNC;  // a network file system's server is not asked
constexpr unsigned kStatMask = STATX_TYPE | STATX_INO;

// The largest entry getdents64 gives for a descriptor: a ten-digit name, aligned.
constexpr ssize_t kLargestFdEntry = 32;

dev_t NumberOf(const struct statx& file) {
    return makedev(file.stx_rdev_major, file.stx_rdev_minor);
}

dev_t DevOf(const struct statx& file) {
    return makedev(file.stx_dev_major, file.stx_dev_minor);
}

// /dev/tty, which leads whoever opens it to their session's terminal.
bool IsSessionTerminal(const struct statx& file) {
    return S_ISCHR(file.stx_mode) && NumberOf(file) == makedev(5, 0);
}

// The file system of anonymous inodes (eventfd, epoll, io_uring, ...), as an eventfd of our own
// shows it; empty when none can be made.
std::optional<dev_t> AnonymousInodes() {
    const int fd = ::eventfd(0, EFD_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    ::close(fd);
    return known ? std::optional(st.st_dev) : std::nullopt;
}

QByteArrayView LastPart(QByteArrayView path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? path : path.sliced(slash + 1);
}

// The text of the link `name` in the directory `dir`; empty when it cannot be read.
QByteArray LinkText(int dir, const char* name) {
    char target[PATH_MAX];
    const ssize_t size = ::readlinkat(dir, name, target, sizeof target);
    return size > 0 ? QByteArray(target, size) : QByteArray();
}

// Calls `onLine` with each line of the small file at `path` (relative to `dir`) in turn, read a
// piece at a time, however long the file: an io_uring instance lists every file registered with
// it, a line each. Stops when `onLine` returns false.
template <typename OnLine>
void ForEachLine(int dir, const char* path, OnLine onLine) {
    const int fd = ::openat(dir, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char buffer[8192];
    QByteArray partial;
    for (bool more = true; more;) {
        const ssize_t size = ::read(fd, buffer, sizeof buffer);
        if (size < 0 && errno == EINTR) continue;
        more = size > 0;
        QByteArrayView rest = more ? QByteArrayView(buffer, size) : QByteArrayView();
        for (qsizetype end; (end = rest.indexOf('\n')) >= 0; rest = rest.sliced(end + 1)) {
            const bool goOn = partial.isEmpty() ? onLine(rest.first(end))
                                                : onLine(QByteArray(partial + rest.first(end).toByteArray()));
            partial.clear();
            if (!goOn) more = false;
            if (!more) break;
        }
        // A line longer than any path the kernel writes is no line we read.
        if (more && partial.size() + rest.size() <= 2 * PATH_MAX) partial += rest;
    }
    ::close(fd);
}

// The path of a descriptor's fdinfo, from its table's fd directory.
struct TInfoPath {
    explicit TInfoPath(const char* descriptor) {
        std::snprintf(Text, sizeof Text, "../fdinfo/%s", descriptor);
    }
    char Text[NAME_MAX + 16];
};

// Whether the descriptor `name` was opened with O_PATH, which opens nothing: fdinfo gives its
// flags in octal.
bool PathOnly(int fds, const char* name) {
    bool pathOnly = false;
    ForEachLine(fds, TInfoPath(name).Text, [&pathOnly](QByteArrayView line) {
        if (!line.startsWith("flags:")) return true;
        pathOnly = (std::strtoul(line.sliced(6).toByteArray().constData(), nullptr, 8) & O_PATH) != 0;
        return false;
    });
    return pathOnly;
}

// A path as fdinfo writes it, with the characters it escapes (space, tab, newline, backslash)
// given back: "\040" is a space.
QByteArray Unescaped(QByteArrayView text) {
    QByteArray path;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text[at] == '\\' && at + 3 < text.size()) {
            const QByteArrayView digits = text.sliced(at + 1, 3);
            if (std::all_of(digits.begin(), digits.end(),
                            [](char c) { return c >= '0' && c <= '7'; })) {
                path += char((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
                at += 3;
                continue;
            }
        }
        path += text[at];
    }
    return path;
}

// Adds the devices among the files registered with the io_uring instance at descriptor `name`.
// Its fdinfo lists them after "UserFiles:", a line each, "    0: /dev/ttyUSB0" (older kernels give
// only the file's own name, "    0: ttyUSB0", and "<none>" for an empty slot). The list is left
// out while the instance is busy registering; it is read again a few times then.
void MatchRegisteredFiles(int fds, const char* name, const TLookedForDevices& wanted,
                          std::vector<int>& found) {
    if (LinkText(fds, name) != "anon_inode:[io_uring]") return;
    constexpr int kAttempts = 3;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        bool inList = false;
        qint64 registered = 0;
        qint64 listed = 0;
        ForEachLine(fds, TInfoPath(name).Text, [&](QByteArrayView line) {
            if (!inList) {
                inList = line.startsWith("UserFiles:");
                if (inList) registered = line.sliced(10).toByteArray().trimmed().toLongLong();
                return true;
            }
            const QByteArrayView entry = line.trimmed();
            const qsizetype colon = entry.indexOf(": ");
            if (colon <= 0 || !std::all_of(entry.begin(), entry.begin() + colon,
                                           [](char c) { return c >= '0' && c <= '9'; }))
                return false;  // the list has ended
            ++listed;
            const QByteArrayView file = line.sliced(line.indexOf(": ") + 2);
            if (file != "<none>") wanted.MatchPath(Unescaped(file), found);
            return true;
        });
        if (registered == 0 || listed > 0) return;
    }
}

}  // namespace

TLookedForDevices::TLookedForDevices(const QStringList& devices) {
    for (const QString& device : devices) {
        const QByteArray path = PathBytes(device);
        struct statx file {};
        struct statfs fs {};
        if (::statx(AT_FDCWD, path.constData(), kStatFlags, kStatMask, &file) != 0 ||
            !S_ISCHR(file.stx_mode) || ::statfs(path.constData(), &fs) != 0)
            continue;
        // Any node of a device other than a pseudo-terminal opens the same device.
        const bool onDevpts = fs.f_type == DEVPTS_SUPER_MAGIC;
        const TDeviceId id{NumberOf(file), onDevpts, onDevpts ? DevOf(file) : 0,
                           onDevpts ? file.stx_ino : 0};
        qsizetype index = FIds.indexOf(id);
        if (index < 0) {
            index = FIds.size();
            FIds.append(id);
            FNames.append(QStringList());
            FByNumber[id.Number].append(int(index));
        }
        FNames[index].append(device);
        AddTexts(path, int(index));
        AddTexts(PathBytes(CanonicalPath(device)), int(index));
    }
    if (const std::optional<dev_t> anonymous = AnonymousInodes()) {
        FAnonymous = *anonymous;
        FKnowsAnonymous = true;
    }
}

void TLookedForDevices::AddTexts(const QByteArray& path, int index) {
    if (path.isEmpty()) return;
    if (!FByPath[path].contains(index)) FByPath[path].append(index);
    const QByteArray name = LastPart(path).toByteArray();
    if (!FByFileName[name].contains(index)) FByFileName[name].append(index);
}

int TLookedForDevices::Match(const struct statx& file) const {
    if (!S_ISCHR(file.stx_mode)) return -1;
    for (const int index : FByNumber.value(NumberOf(file))) {
        const TDeviceId& id = FIds[index];
        if (!id.OnDevpts || (id.Dev == DevOf(file) && id.Ino == file.stx_ino)) return index;
    }
    return -1;
}

void TLookedForDevices::MatchPath(QByteArrayView path, std::vector<int>& found) const {
    const bool bareName = !path.startsWith('/');
    // A device node outside /dev, as a chroot has it, is still that device by its name.
    const bool deviceNode = bareName || path.contains("/dev/");
    const QByteArray key = (bareName ? path : LastPart(path)).toByteArray();
    QList<int> indexes = bareName ? QList<int>() : FByPath.value(path.toByteArray());
    if (deviceNode)
        for (const int index : FByFileName.value(key))
            if (!indexes.contains(index)) indexes.append(index);
    found.insert(found.end(), indexes.begin(), indexes.end());
}

void TLookedForDevices::MatchTerminal(unsigned ttyNr, std::vector<int>& found) const {
    if (ttyNr == 0) return;
    // The kernel's own encoding of a device number in 32 bits, not glibc's.
    const unsigned major = (ttyNr >> 8) & 0xfff;
    const unsigned minor = (ttyNr & 0xff) | ((ttyNr >> 12) & 0xfff00);
    const QList<int> indexes = FByNumber.value(makedev(major, minor));
    found.insert(found.end(), indexes.begin(), indexes.end());
}

bool TLookedForDevices::IsAnonymous(const struct statx& file) const {
    return FKnowsAnonymous && DevOf(file) == FAnonymous;
}

void LookThroughTable(int fds, const TLookedForDevices& wanted, TTableFindings& found) {
    alignas(dirent64) char entries[16384];
    for (;;) {
        const ssize_t size = ::getdents64(fds, entries, sizeof entries);
        if (size <= 0) return;
        for (ssize_t offset = 0; offset < size;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + offset);
            offset += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.') continue;
            struct statx file;  // filled by statx; a thousand descriptors are not zeroed first
            if (::statx(fds, name, kStatFlags, kStatMask, &file) != 0) {
                if (errno != EACCES && errno != EPERM) continue;  // closed meanwhile
                // What it leads to may refuse us (another user's FUSE mount refuses even root),
                // and the kernel still says where it leads. Where it will not say that either,
                // the process's descriptors are hidden from us, and so are the rest of them.
                const QByteArray target = LinkText(fds, name);
                if (target.isEmpty()) {
                    if (errno == EACCES || errno == EPERM) return;
                    continue;
                }
                if (target == "/dev/tty") found.SessionTerminal = true;
                if (target.startsWith('/')) wanted.MatchPath(target, found.Opened);
                continue;
            }
            if (const int match = wanted.Match(file); match >= 0) {
                if (!PathOnly(fds, name)) found.Opened.push_back(match);
            } else if (IsSessionTerminal(file)) {
                found.SessionTerminal = true;
            } else if (wanted.IsAnonymous(file)) {
                MatchRegisteredFiles(fds, name, wanted, found.Opened);
            }
        }
        // The kernel fills a read of an fd directory until the next entry would not fit, and
        // only a fatal signal cuts it short: a read with room to spare gave every descriptor, and
        // the read that would return nothing is saved. Most processes have a few descriptors, and
        // that read costs as much as looking at two of them.
        if (size <= ssize_t(sizeof entries) - kLargestFdEntry) return;
    }
}
