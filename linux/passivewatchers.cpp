/*
 * Tells a process by the base names of the first two arguments of its command line, which covers
 * both a script run directly and one passed to an interpreter.
 */
#include "passivewatchers.h"

#include <QFileInfo>
#include <algorithm>

#include "kernelfiles.h"

bool IsPassiveWatcher(qint64 pid, const QString& proc) {
    const QByteArray cmdline = ReadSmallFile(QStringLiteral("%1/%2/cmdline").arg(proc).arg(pid));
    // The program, or the script its interpreter runs.
    const QList<QByteArray> arguments = cmdline.split('\0').mid(0, 2);
    return std::any_of(arguments.begin(), arguments.end(), [](const QByteArray& argument) {
        return QFileInfo(QString::fromLocal8Bit(argument)).fileName() ==
               QLatin1String("blueman-rfcomm-watcher");
    });
}
