#pragma once
// This process's own lock files on a port, taken before the port is opened, so that a program
// that honours lock files finds the port taken from the moment it was found free. The one under
// the serial port library's own name makes way for the library's lock as the library opens the
// port; the others stay ours until the port is let go of.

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

    // Records our lock at `path`; `library` when it has the serial port library's name.
    void Add(const QString& path, dev_t dev, ino_t ino, bool library);
    // Removes our lock under the serial port library's name, just before the library writes its
    // own there.
    void MakeWayForLibrary();
    void Release();

private:
    struct TLock {
        QString Path;
        dev_t Dev;  // the file we made, told from one that replaced it by these and its content
        ino_t Ino;
        bool Library;
    };
    QList<TLock> FLocks;

    static void Remove(const TLock& lock);
};

// What taking the locks of a port found: the locks ours, the port held by another, or a problem.
struct TLockTaking {
    TPortLocks Locks;
    std::optional<TPortHolder> Holder;  // a lock of another program's keeps us off
    QString Problem;                    // otherwise, why the locks cannot be taken, with the remedy
};

// Takes this process's locks on `device` under every name LockFileNames gives, in the first of
// the lock directories, removing the locks of processes that have provably ended on the way.
TLockTaking TakePortLocks(const QString& device, const TPortHolderRoots& roots = {});

// Why this process could not take the locks on `device` although nobody holds it: the lock
// directory is full or not writable, or a stale lock there may be removed only by its owner.
// Empty when it could. Changes nothing.
QString LockProblem(const QString& device, const TPortHolderRoots& roots = {});
