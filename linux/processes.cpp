#include "processes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace {

QString ProcessDir(qint64 pid, const QString& proc) {
    return QStringLiteral("%1/%2").arg(proc).arg(pid);
}

// The state letter of /proc/<pid>/stat, after the command name, which may hold any character.
char StateOf(qint64 pid, const QString& proc) {
    QFile stat(ProcessDir(pid, proc) + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return '?';
    const QByteArray text = stat.read(128);
    const qsizetype end = text.lastIndexOf(')');
    return end >= 0 && end + 2 < text.size() ? text[end + 2] : '?';
}

// The kernel's name for the process, as /proc/<pid>/comm gives it; empty when it cannot be read.
QString CommandName(qint64 pid, const QString& proc) {
    QFile comm(ProcessDir(pid, proc) + QStringLiteral("/comm"));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed()
                                          : QString();
}

// The numbers of the processes in /proc.
QList<qint64> Pids(const QString& proc) {
    QList<qint64> pids;
    for (const QString& entry : QDir(proc).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (isPid) pids.append(pid);
    }
    return pids;
}

// The PIDs a process has in the PID namespaces inside its own. Files in /proc have no size, so
// they are read until a read brings nothing.
QList<QByteArray> InnerPidsOf(QFile& status) {
    for (QByteArray line = status.readLine(4096); !line.isEmpty(); line = status.readLine(4096))
        if (line.startsWith("NSpid:")) return line.mid(6).simplified().split(' ').mid(1);
    return {};
}

}  // namespace

bool ProcessRuns(qint64 pid, const QString& proc) {
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) return false;
    const char state = StateOf(pid, proc);
    if (state != 'Z' && state != 'X') return true;
    // A zombie leader is counted among its threads until the last of them has ended.
    return ThreadCount(pid, proc) > 1;
}

int ThreadCount(qint64 pid, const QString& proc) {
    struct statx task {};
    const QByteArray path = QFile::encodeName(ProcessDir(pid, proc) + QStringLiteral("/task"));
    if (::statx(AT_FDCWD, path.constData(), AT_STATX_DONT_SYNC, STATX_NLINK, &task) != 0 ||
        (task.stx_mask & STATX_NLINK) == 0 || task.stx_nlink < 2)
        return 0;
    return int(task.stx_nlink - 2);
}

bool InInitialPidNamespace(const QString& proc) {
    // PROC_PID_INIT_INO: the initial PID namespace's inode, fixed by the kernel.
    constexpr QByteArrayView kInitialNamespace = "pid:[4026531836]";
    char link[64];
    const QByteArray path = QFile::encodeName(proc + QStringLiteral("/self/ns/pid"));
    const ssize_t size = ::readlink(path.constData(), link, sizeof link);
    return size > 0 && QByteArrayView(link, size) == kInitialNamespace;
}

QString ProgramOf(qint64 pid, const QString& proc) {
    const QString name = CommandName(pid, proc);
    if (name.isEmpty()) return {};
    const QString file =
        QFileInfo(QFileInfo(ProcessDir(pid, proc) + QStringLiteral("/exe")).symLinkTarget())
            .fileName();
    return !name.isEmpty() && file.startsWith(name) ? file : name;
}

std::optional<qint64> ProcessNamed(const QString& program, const QString& proc) {
    for (const qint64 pid : Pids(proc))
        if (CommandName(pid, proc) == program) return pid;
    return std::nullopt;
}

std::optional<qint64> ProcessWithInnerPid(qint64 pid, const QString& proc) {
    // Every PID namespace has a process 1; where we may not read its status, others are hidden.
    if (!QFileInfo(proc + QStringLiteral("/1/status")).isReadable()) return std::nullopt;
    const QByteArray wanted = QByteArray::number(pid);
    for (const qint64 process : Pids(proc)) {
        const QString dir = ProcessDir(process, proc);
        QFile status(dir + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly)) {
            if (QFileInfo::exists(dir)) return std::nullopt;
            continue;  // it ended meanwhile
        }
        if (InnerPidsOf(status).contains(wanted)) return process;
    }
    return 0;
}
