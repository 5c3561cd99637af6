#include "portaccess.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "paths.h"

namespace {

QString GroupName(gid_t gid) {
    const group* entry = ::getgrgid(gid);
    return entry != nullptr ? QString::fromLocal8Bit(entry->gr_name) : QString::number(gid);
}

QString UserName(uid_t uid) {
    const passwd* entry = ::getpwuid(uid);
    return entry != nullptr ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

}  // namespace

// The remedy is the group the device's file belongs to, when that group may read and write it.
QString AccessProblem(const QString& device) {
    const QByteArray path = PathBytes(device);
    if (::access(path.constData(), R_OK | W_OK) == 0) return {};
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return QStringLiteral("Cannot open %1: it cannot be examined.").arg(device);
    const bool groupMayUse = (st.st_mode & S_IRGRP) != 0 && (st.st_mode & S_IWGRP) != 0;
    // Joining the root group is no remedy to recommend.
    if (groupMayUse && st.st_gid != 0)
        return QStringLiteral(
                   "Cannot open %1: permission denied. Join the %2 group (sudo usermod -aG %2 "
                   "$USER), then log in again.")
            .arg(device, GroupName(st.st_gid));
    return QStringLiteral(
               "Cannot open %1: permission denied, and no group membership would help: it "
               "belongs to %2, group %3, mode %4.")
        .arg(device, UserName(st.st_uid), GroupName(st.st_gid))
        .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
}
