#pragma once
// This process's own lock files on a port, written once the port is known to be free and kept
// until it is let go of, so that a program that honours lock files finds the port taken for as
// long as it is ours.

#include <sys/types.h>
#include <QList>
#include <QString>
#include <optional>

#include "portholder.h"

// The lock files this process made, removed when it lets go of them unless another has taken
// them over meanwhile. No descriptor is kept for them: a search of a thousand ports has none to
// spare.
class TPortLocks {
public:
    TPortLocks() = default;
    TPortLocks(TPortLocks&& other) noexcept;
    TPortLocks& operator=(TPortLocks&& other) noexcept;
    ~TPortLocks();

    // Records our lock at `path`.
    void Add(const QString& path, dev_t dev, ino_t ino);
    void Release();

private:
    struct TLock {
        QString Path;
        dev_t Dev;  // the file we made, told from one that replaced it by these and its content
        ino_t Ino;
    };
    QList<TLock> FLocks;
};

// What taking the locks of a port found: the locks ours, the port held by another, or a problem.
struct TLockTaking {
    TPortLocks Locks;
    std::optional<TPortHolder> Holder;  // a lock of another program's keeps us off
    std::optional<TRefusalReason> Problem;  // otherwise, why the locks cannot be taken
};

// Takes this process's locks on `device` under every name LockFileNames gives, in every lock
// directory there is (/var/lock may be a directory of its own rather than a link to /run/lock,
// and programs look in either), removing on the way the locks of processes that have provably
// ended. Removing is safe only once nothing else keeps the port from us: call it last.
TLockTaking TakePortLocks(const QString& device, const TPortHolderRoots& roots = {});

// Why this process could not take the locks on `device` although nobody holds it: a name too
// long for a lock file, a lock directory that is full or not writable, or a stale lock there that
// only its owner may remove. Empty when it could. Changes nothing.
std::optional<TRefusalReason> LockProblem(const QString& device,
                                          const TPortHolderRoots& roots = {});
