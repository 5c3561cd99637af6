#pragma once
// Other processes, as kill() and /proc show them: whether one still runs, what it runs, which
// process a PID from a PID namespace inside ours (a container's) belongs to, and whether we can
// see every process at all.

#include <QString>
#include <optional>

// False only when the process provably no longer runs: no process has the PID, or it has ended
// and waits to be collected (a zombie whose threads have all ended). A process lives while any
// of its threads does: a leader that called pthread_exit shows as a zombie while its workers run.
// A process we may not signal runs.
bool ProcessRuns(qint64 pid, const QString& proc);

// How many threads the process has, 0 when it cannot be told: the link count of its task
// directory, which the kernel gives as two plus its threads, costs one call.
int ThreadCount(qint64 pid, const QString& proc);

// Whether this process runs in the initial PID namespace, as `proc` shows it (the kernel names
// that namespace by a fixed inode). In any other, a container's, a PID that names no process we
// see may still name a live one outside.
bool InInitialPidNamespace(const QString& proc);

// The kernel's name for the process, which is cut to 15 characters: the program file's name
// when that name is how it begins (a script keeps its own name rather than its interpreter's).
QString ProgramOf(qint64 pid, const QString& proc);

// The first process whose kernel name is `program`, which is at most 15 characters long.
std::optional<qint64> ProcessNamed(const QString& program, const QString& proc);

// The process that has `pid` as its PID in a PID namespace inside ours, as we number it; 0 when
// none has. Empty when we cannot tell, because /proc hides other users' processes from us.
std::optional<qint64> ProcessWithInnerPid(qint64 pid, const QString& proc);
