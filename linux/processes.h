#pragma once
// Other processes, as kill() and /proc show them: whether one still runs, what it runs, and which
// process a PID from a PID namespace inside ours (a container's) belongs to.

#include <QString>
#include <optional>

// False only when the process provably no longer runs: no process has the PID, or it has ended
// and waits to be collected (a zombie). A process we may not signal runs.
bool ProcessRuns(qint64 pid, const QString& proc);

// The kernel's name for the process, which is cut to 15 characters: the program file's name
// when that name is how it begins (a script keeps its own name rather than its interpreter's).
QString ProgramOf(qint64 pid, const QString& proc);

// The first process whose kernel name is `program`, which is at most 15 characters long.
std::optional<qint64> ProcessNamed(const QString& program, const QString& proc);

// The process that has `pid` as its PID in a PID namespace inside ours, as we number it; 0 when
// none has. Empty when we cannot tell, because /proc hides other users' processes from us.
std::optional<qint64> ProcessWithInnerPid(qint64 pid, const QString& proc);
