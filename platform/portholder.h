#pragma once
// Who else is using a serial device, found without opening it: a live lock file in the lock
// directories, or another process with the device open. And whether we may use it at all.

#include <QString>
#include <QStringList>
#include <optional>

struct TPortHolder {
    qint64 Pid = 0;   // 0 when not known
    QString Program;  // its command name; empty when not known
};

// Where to look; the real system's places unless a test passes its own trees.
struct TPortHolderRoots {
    QStringList LockDirs{QStringLiteral("/run/lock"), QStringLiteral("/var/lock")};
    QString Proc = QStringLiteral("/proc");
};

// "minicom (PID 1234)", "PID 1234", or "another program".
QString DescribeHolder(const TPortHolder& holder);

// The process that holds `device`, if any: the owner of a lock file whose process may be alive,
// or another process that has the device open (among those whose descriptors we may see). A
// lock that cannot be read, is empty or names no process holds the port for an unknown program.
std::optional<TPortHolder> FindPortHolder(const QString& device,
                                          const TPortHolderRoots& roots = {});

// Removes the locks of `device` whose process provably no longer exists, and only those.
void RemoveStaleLocks(const QString& device, const TPortHolderRoots& roots = {});

// Why this process may not read and write `device`, as a sentence that names the remedy; empty
// when it may.
QString AccessProblem(const QString& device);
