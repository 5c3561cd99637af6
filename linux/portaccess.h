#pragma once
// Whether this process may use a serial device at all, and what would help when it may not.

#include <QString>

// Why this process may not read and write `device`, as a sentence that names the remedy; empty
// when it may.
QString AccessProblem(const QString& device);
