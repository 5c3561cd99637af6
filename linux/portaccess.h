#pragma once
// Whether this process may use a serial device at all.

#include <QString>
#include <optional>

#include "portfacts.h"

// Why this process may not read and write `device`: who owns it, with what permissions; empty
// when it may.
std::optional<TRefusalReason> AccessProblem(const QString& device);
