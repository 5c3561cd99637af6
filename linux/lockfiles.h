#pragma once
// Serial-port lock files, "LCK..<name>" in the lock directories, as UUCP-style programs, lockdev
// and Qt write them. A lock names the process that holds the port; only that process removes it.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// The names a lock for `device` may have: Qt's (the path after /dev/, '/' as '_') and the
// traditional one (the file name), for the path as given and for the device it leads to.
QStringList LockFileNames(const QString& device);

// The PID a lock file's content names, in any of the common formats: ten ASCII digits and a
// newline, "PID program user", Qt's three lines (PID, program, host), or a 4-byte binary PID.
// Empty when the content names no process.
std::optional<qint64> PidInLock(const QByteArray& content);

// True unless the process provably no longer exists: one we may not signal is alive.
bool ProcessAlive(qint64 pid);
