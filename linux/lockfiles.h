#pragma once
// Serial-port lock files, "LCK..<name>" in the lock directories, as UUCP-style programs, lockdev
// and Qt write them. A lock names the process that holds the port; only that process removes it,
// or anyone once that process has provably ended.

#include <sys/stat.h>
#include <sys/types.h>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The names a lock for `device` may have: Qt's (the path after /dev/, '/' as '_') and the
// traditional one (the file name), for the path as given, for the device it leads to, and for
// each of `links`, other paths that lead to it (its /dev/serial/by-id link, say).
QStringList LockFileNames(const QString& device, const QStringList& links = {});

// The lock directories of `dirs` that exist, each once, by its real path: /var/lock is often a
// link to /run/lock.
QStringList LockDirectories(const QStringList& dirs);

// The PIDs a lock file's content may name, in any of the common formats: ASCII digits ended by a
// newline, spaces or a NUL (ten digits and a newline, "PID program user", Qt's lines with the PID
// first, a C string written with its NUL), or a 4-byte binary PID. Four bytes that read either
// way, such as "301" and its NUL, give both readings, the ASCII one first. Empty when the content
// names no process.
QList<qint64> PidsInLock(const QByteArray& content);

// This process's own lock: its PID in ten ASCII digits and a newline, as UUCP-style programs
// write and read it.
QByteArray OwnLockContent();

// Whether the file at `path` is still the lock this process made there: the file that `dev` and
// `ino` name, naming this process.
bool IsOwnLock(const QString& path, dev_t dev, ino_t ino);

// Removes the lock file at `path` if it still is the file `judged` describes, holding `content`:
// it is moved aside first, so that nothing but that very file is ever deleted. 0 when it was
// removed or had gone already; EBUSY when another file had taken its place, which is left there;
// otherwise the errno of the failure (EPERM for another user's lock in a sticky directory).
int RemoveLockIfUnchanged(const QString& path, const struct stat& judged,
                          const QByteArray& content);

// What the file at a lock's path says of its port.
struct TLockState {
    enum class TKind {
        Absent,  // there is none
        Own,     // it names this process
        Held,    // the port is someone else's: the process it names runs, someone holds the file
                 // with flock, or it is not a lock we know (a link, a FIFO, an oversized file,
                 // no PID), which whoever made it must remove
        Stale,   // its process has provably ended, and nobody holds the file
    } Kind = TKind::Absent;
    qint64 Pid = 0;   // Held: the process, as we number it, 0 when not known; Stale: the PID named
    uid_t Owner = 0;  // the file's owner
    int RemoveError = 0;  // Stale, when asked to remove it: errno of the removal, 0 when removed
    // Held: its PID names no process we can see, but we run in a container, whose /proc shows
    // none of the processes outside it, so it may name a live one there.
    bool OutOfSight = false;
};

// Whether to remove a lock found stale.
enum class TStaleLock { Keep, Remove };

// The lock at `path`, read without following a link, blocking, or taking a terminal, and with
// one read of a few hundred bytes at most. A PID that names no process here is looked for among
// the processes of PID namespaces inside ours in `proc` (a container's): only when none has it
// and we could see them all has the lock's process provably ended.
TLockState LockStateOf(const QString& path, const QString& proc,
                       TStaleLock stale = TStaleLock::Keep);
