#pragma once
// Users and groups by name, as a person knows them: their number when the system has no name.

#include <sys/types.h>
#include <QString>

QString UserName(uid_t uid);
QString GroupName(gid_t gid);
