#include "devicelinks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "paths.h"

// The node `path` leads to, following links; false when it leads nowhere.
bool TDeviceLinks::NodeOf(const QString& path, TNode& node) {
    struct statx target {};
    // Nothing of a network file system's server is asked, nor anything mounted on demand.
    if (::statx(AT_FDCWD, PathBytes(path).constData(), AT_STATX_DONT_SYNC | AT_NO_AUTOMOUNT,
                STATX_INO, &target) != 0)
        return false;
    node = {makedev(target.stx_dev_major, target.stx_dev_minor), target.stx_ino};
    return true;
}

namespace {

// The symbolic links directly in `dir`, in the order of their names.
QStringList LinksIn(const QString& dir) {
    QStringList links;
    DIR* entries = ::opendir(PathBytes(dir).constData());
    if (entries == nullptr) return links;
    while (const dirent* entry = ::readdir(entries)) {
        const QString path = dir + u'/' + PathText(entry->d_name);
        struct stat st {};
        const bool link = entry->d_type == DT_LNK ||
                          (entry->d_type == DT_UNKNOWN &&
                           ::lstat(PathBytes(path).constData(), &st) == 0 && S_ISLNK(st.st_mode));
        if (link) links.append(path);
    }
    ::closedir(entries);
    links.sort();
    return links;
}

}  // namespace

TDeviceLinks::TDeviceLinks(const QString& devRoot)
    : FStableFolders(devRoot + QStringLiteral("/serial/")) {
    for (const QString& dir : {devRoot + QStringLiteral("/serial/by-id"),
                               devRoot + QStringLiteral("/serial/by-path"), devRoot})
        for (const QString& link : LinksIn(dir))
            if (TNode node{}; NodeOf(link, node)) FLinks[node].append(link);
}

QStringList TDeviceLinks::To(const QString& device) const {
    TNode node{};
    return NodeOf(device, node) ? FLinks.value(node) : QStringList();
}

QString TDeviceLinks::StableNameOf(const QString& device) const {
    for (const QString& link : To(device))
        if (link.startsWith(FStableFolders)) return link;
    return {};
}
