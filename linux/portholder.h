#pragma once
// Who else is using a serial device, found without opening it: a live lock file in the lock
// directories, or another process with the device open.

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "lockfiles.h"
#include "portfacts.h"

// Where to look; the real system's places unless a test passes its own trees.
struct TPortHolderRoots {
    QStringList LockDirs{QStringLiteral("/run/lock"), QStringLiteral("/var/lock")};
    QString Proc = QStringLiteral("/proc");
    QString Dev = QStringLiteral("/dev");
    // The other paths that lead to a device, whose lock files count as its own: the links under
    // Dev (TDeviceLinks), read at each look when this is empty.
    std::function<QStringList(const QString& device)> LinksOf = {};
};

// The other paths that lead to `device`, as `roots` knows them.
QStringList LinksOf(const QString& device, const TPortHolderRoots& roots);

// The holder that the lock file at `lock`, in `state`, names when it keeps others off its port.
std::optional<TPortHolder> LockHolder(const TLockState& state, const QString& lock,
                                      const QString& proc);

// The holder that a lock file for `device` names, in any of the lock directories: a process that
// may be alive, or an unknown program for a lock that is not one we know. Reads, changes nothing.
std::optional<TPortHolder> LockedHolder(const QString& device, const TPortHolderRoots& roots = {});

// The process that holds `device`, if any: the owner of a lock file whose process may be alive,
// or another process that has the device open (among those whose descriptors we may see). A
// lock that is not one we know holds the port for an unknown program. This process never holds
// a port: its own locks and descriptors are left out.
std::optional<TPortHolder> FindPortHolder(const QString& device,
                                          const TPortHolderRoots& roots = {});

// The other processes that have any of `devices` open, by device as given, found in one pass
// over the process table: a search that opens many ports at once pays for one pass, not one a
// port. A descriptor counts when it leads to the device itself, by whatever path it was opened:
// the same device number, and for a pseudo-terminal the same instance of devpts. A passive watcher
// (IsPassiveWatcher) holds nothing.
QHash<QString, TPortHolder> FindOpenHolders(const QStringList& devices,
                                            const QString& proc = TPortHolderRoots{}.Proc);

// Another process that has `device` open, found in a look through /proc for it alone.
std::optional<TPortHolder> OpenHolder(const QString& device,
                                      const QString& proc = TPortHolderRoots{}.Proc);

// FindPortHolder, with the open descriptors taken from a FindOpenHolders pass made for `device`
// among others; the lock files are read now.
std::optional<TPortHolder> FindPortHolder(const QString& device,
                                          const QHash<QString, TPortHolder>& openHolders,
                                          const TPortHolderRoots& roots = {});

// Who holds a device, as an open asks it just before: FindPortHolder when empty.
using THolderLookup = std::function<std::optional<TPortHolder>(const QString& device)>;
