#include "wineports.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <QDir>
#include <array>
#include <cerrno>
#include <vector>

#include "paths.h"

namespace {

// COM numbers run from 1 to 256; a registry value may name 1 to 255.
constexpr int kMaxPorts = 256;

// A Unix path Wine can hold for a port, in bytes with its end.
constexpr qsizetype kMaxPathBytes = 256;

// A registry file is read a piece of this size at a time.
constexpr std::size_t kPieceBytes = 64 * 1024;

// Reading costs little memory whatever a file's size, but time in proportion to it, and a
// sparse file can claim terabytes that take no disk: one far bigger than any prefix's registry
// is given up on, at this many bytes.
constexpr qsizetype kMaxRegistryBytes = 256 * 1024 * 1024;

// The number of a value named "COM5", read as Wine reads it: the prefix in any case, then a
// number as strtol takes it; 0 for a name that is no port's.
int ComNumberOfName(const QString& name) {
    if (!name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)) return 0;
    qsizetype at = 3;
    while (at < name.size() && name[at].isSpace()) ++at;
    bool negative = false;
    if (at < name.size() && (name[at] == u'+' || name[at] == u'-')) negative = name[at++] == u'-';
    int number = 0;
    for (; at < name.size() && name[at] >= u'0' && name[at] <= u'9'; ++at)
        number = std::min(number * 10 + (name[at].unicode() - u'0'), kMaxPorts);
    return negative ? -number : number;
}

// The O_PATH descriptor `found` opened for reading, through /proc's link to it: the very file it
// found, wherever its path leads by now. -1 where /proc is not the kernel's, whose link could
// lead anywhere.
int OpenForReading(int found) {
    const int descriptors = ::open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (descriptors < 0) return -1;
    struct statfs fs {};
    const int fd =
        ::fstatfs(descriptors, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC
            ? ::openat(descriptors, QByteArray::number(found).constData(), O_RDONLY | O_CLOEXEC)
            : -1;
    ::close(descriptors);
    return fd;
}

// A descriptor for reading the regular file at `path`, links followed; -1 when it is no regular
// file or cannot be read. Nothing else is ever opened: opening a device may already act on it (a
// serial port's DTR and RTS rise), opening a FIFO may wait. So the path is looked up with O_PATH,
// which opens nothing, and only what proves a regular file is opened.
int OpenRegularFile(const QString& path) {
    const int found = ::open(PathBytes(path).constData(), O_PATH | O_CLOEXEC);
    if (found < 0) return -1;
    struct stat st {};
    const int fd = ::fstat(found, &st) == 0 && S_ISREG(st.st_mode) ? OpenForReading(found) : -1;
    ::close(found);
    return fd;
}

// The string values of `key` in the registry file at `path`; nothing when it is no regular file,
// cannot be read, is not Wine's registry file or is far bigger than any prefix's.
std::optional<QList<TWineRegString>> RegistryStrings(const QString& path, const QString& key) {
    const int fd = OpenRegularFile(path);
    if (fd < 0) return std::nullopt;
    TWineRegistryReader reader(key);
    std::optional<QList<TWineRegString>> values;
    std::vector<char> piece(kPieceBytes);
    for (qsizetype total = 0;;) {
        const ssize_t n = ::read(fd, piece.data(), piece.size());
        if (n > 0) {
            total += n;
            if (total > kMaxRegistryBytes || !reader.Take(QByteArrayView(piece.data(), n))) break;
        } else if (n == 0) {
            values = reader.Finish();
            break;
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(fd);
    return values;
}

// The target of the link `path`; empty when it is no link.
QString LinkTarget(const QString& path) {
    std::array<char, 4096> target{};
    const ssize_t n = ::readlink(PathBytes(path).constData(), target.data(), target.size());
    return n > 0 && std::size_t(n) < target.size() ? PathText(QByteArrayView(target.data(), n))
                                                   : QString();
}

// The number of a link dosdevices/com<n>, as Wine names them; 0 for any other entry.
int ComNumberOfLink(const QString& entry) {
    if (!entry.startsWith(QLatin1String("com")) || entry.size() == 3 || entry[3] == u'0') return 0;
    bool ok = false;
    const int number = entry.sliced(3).toInt(&ok);
    return ok && entry.sliced(3).front().isDigit() ? number : 0;
}

}  // namespace

QMap<int, TWineComPort> WineComPorts(const QList<TWineRegString>& registry,
                                     const std::function<bool(const QString&)>& exists) {
    QMap<int, TWineComPort> ports;
    std::array<bool, kMaxPorts + 1> used{};
    for (const TWineRegString& value : registry) {
        const int number = ComNumberOfName(value.Name);
        if (number < 1 || number >= kMaxPorts) continue;
        // Wine hands the path on in the system's encoding, and passes over a value it cannot
        // convert, which then takes no number.
        const QString& path = value.Data;
        if (!path.isValidUtf16() || path.toUtf8().size() >= kMaxPathBytes) continue;
        used[std::size_t(number)] = true;
        if (path.isEmpty())
            ports.remove(number);  // its link is removed, and nothing made
        else
            ports[number] = {path, true};
    }
    int number = 1;
    for (const char* family : {"/dev/ttyS", "/dev/ttyUSB", "/dev/ttyACM"}) {
        for (int i = 0;; ++i) {
            const QString path = QLatin1String(family) + QString::number(i);
            if (!exists(path)) break;
            while (number <= kMaxPorts && used[std::size_t(number)]) ++number;
            if (number > kMaxPorts) return ports;
            ports[number++] = {path};
        }
    }
    return ports;
}

TWinePorts::TWinePorts(const TSystemRoots& roots) {
    if (roots.WinePrefix.isEmpty()) return;
    const auto registry =
        RegistryStrings(roots.WinePrefix + "/system.reg", QStringLiteral("Software\\Wine\\Ports"));
    if (!registry) return;
    // Wine's paths are the machine's, the ports are looked for under roots.Dev; a relative path
    // is a link's, from dosdevices, where Wine makes its links.
    const QString dosdevices = roots.WinePrefix + "/dosdevices";
    const auto onMachine = [&roots, &dosdevices](const QString& path) {
        if (path == QLatin1String("/dev") || path.startsWith(QLatin1String("/dev/")))
            return roots.Dev + path.sliced(4);
        return QDir::isAbsolutePath(path) ? path : dosdevices + u'/' + path;
    };
    const QMap<int, TWineComPort> ports =
        WineComPorts(*registry, [&](const QString& path) { return PathExists(onMachine(path)); });
    QMap<int, QString> kept;
    for (const QString& entry : DirectoryEntries(dosdevices))
        if (const int number = ComNumberOfLink(entry); number > 0 && !ports.contains(number))
            if (const QString target = LinkTarget(dosdevices + u'/' + entry); !target.isEmpty())
                kept[number] = target;
    // A device keeps the first name it is given: the registry's before its family's, and either
    // before a link that only remains.
    const auto name = [&](int number, const QString& path) {
        if (const QString device = CanonicalPath(onMachine(path)); !device.isEmpty())
            if (!FNames.contains(device)) FNames.insert(device, "COM" + QString::number(number));
    };
    for (bool chosen : {true, false})
        for (auto port = ports.cbegin(); port != ports.cend(); ++port)
            if (port->Chosen == chosen) name(port.key(), port->Path);
    for (auto link = kept.cbegin(); link != kept.cend(); ++link) name(link.key(), link.value());
}

QString TWinePorts::NameOf(const QString& device) const {
    return FNames.isEmpty() ? QString() : FNames.value(CanonicalPath(device));
}

QString UsersWinePrefix() {
    if (const QByteArray prefix = qgetenv("WINEPREFIX"); !prefix.isEmpty()) return PathText(prefix);
    if (const QByteArray home = qgetenv("HOME"); !home.isEmpty())
        return PathText(home) + QStringLiteral("/.wine");
    return {};
}
