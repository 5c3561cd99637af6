/*
 * Looks up names in the system account database and falls back to the number as text, so uid 1000
 * gives "1000".
 */
#include "accounts.h"

#include <grp.h>
#include <pwd.h>

QString UserName(uid_t uid) {
    const passwd* entry = ::getpwuid(uid);
    return entry != nullptr ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

QString GroupName(gid_t gid) {
    const group* entry = ::getgrgid(gid);
    return entry != nullptr ? QString::fromLocal8Bit(entry->gr_name) : QString::number(gid);
}
