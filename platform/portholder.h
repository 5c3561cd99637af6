#pragma once
// Who else is using a serial device, found without opening it: a live lock file in the lock
// directories, or another process with the device open. And whether we may use it at all.

#include <QString>
#include <optional>

struct TPortHolder {
    qint64 Pid = 0;   // 0 when not known
    QString Program;  // its command name; empty when not known
};

// "minicom (PID 1234)", "PID 1234", or "another program".
QString DescribeHolder(const TPortHolder& holder);

// The process that holds `device`, if any.
std::optional<TPortHolder> FindPortHolder(const QString& device);

// Why this process may not read and write `device`, as a sentence that names the remedy; empty
// when it may.
QString AccessProblem(const QString& device);
