#include "portholder.h"

#include <unistd.h>

QString DescribeHolder(const TPortHolder& holder) {
    if (holder.Pid <= 0) return QStringLiteral("another program");
    if (holder.Program.isEmpty()) return QStringLiteral("PID %1").arg(holder.Pid);
    return QStringLiteral("%1 (PID %2)").arg(holder.Program).arg(holder.Pid);
}

std::optional<TPortHolder> FindPortHolder(const QString& /*device*/) {
    return std::nullopt;
}

QString AccessProblem(const QString& device) {
    if (::access(device.toLocal8Bit().constData(), R_OK | W_OK) == 0) return {};
    return QStringLiteral(
               "Cannot open %1: permission denied. Join the dialout group (sudo usermod "
               "-aG dialout $USER), then log in again.")
        .arg(device);
}
