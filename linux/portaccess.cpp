#include "portaccess.h"

#include <sys/stat.h>
#include <unistd.h>

#include "accounts.h"
#include "paths.h"

std::optional<TRefusalReason> AccessProblem(const QString& device) {
    const QByteArray path = PathBytes(device);
    if (::access(path.constData(), R_OK | W_OK) == 0) return std::nullopt;
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) return TOpenFailure{"it cannot be examined."};
    // Membership of a group helps when the group may read and write the device; joining the
    // root group is no remedy to recommend.
    const bool groupMayUse =
        (st.st_mode & S_IRGRP) != 0 && (st.st_mode & S_IWGRP) != 0 && st.st_gid != 0;
    return TAccessDenied{StdString(UserName(st.st_uid)), StdString(GroupName(st.st_gid)),
                         unsigned(st.st_mode & 07777), groupMayUse};
}
