#include "lockfiles.h"

#include <signal.h>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

QStringList LockFileNames(const QString& device) {
    QStringList names;
    const auto add = [&names](const QString& path) {
        if (path.isEmpty()) return;
        QString qtName = path.startsWith(QLatin1String("/dev/")) ? path.mid(5) : path;
        qtName.replace(u'/', u'_');
        for (const QString& name : {qtName, QFileInfo(path).fileName()})
            if (!names.contains(QStringLiteral("LCK..") + name))
                names.append(QStringLiteral("LCK..") + name);
    };
    add(device);
    add(QFileInfo(device).canonicalFilePath());
    return names;
}

std::optional<qint64> PidInLock(const QByteArray& content) {
    // A binary PID's four bytes are never all printable: that would make it larger than any PID.
    const bool text = std::all_of(content.begin(), content.end(), [](char c) {
        return (c >= ' ' && c <= '~') || c == '\n' || c == '\t';
    });
    qint64 pid = 0;
    if (content.size() == 4 && !text) {
        qint32 binary = 0;
        std::memcpy(&binary, content.constData(), sizeof binary);
        pid = binary;
    } else {
        bool ok = false;
        pid = content.simplified().split(' ').value(0).toLongLong(&ok);
        if (!ok) return std::nullopt;
    }
    if (pid <= 0 || pid > INT_MAX) return std::nullopt;
    return pid;
}

bool ProcessAlive(qint64 pid) {
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}
