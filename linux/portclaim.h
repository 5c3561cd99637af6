#pragma once
// Making a serial port ours alone before a byte is written to it: nobody else may hold it, by a
// lock file, an open descriptor, an flock or the exclusive flag on the device.

#include <QString>
#include <optional>

#include "portholder.h"
#include "portlocks.h"

// Our descriptor on a device, opened without blocking or taking a terminal, with the exclusive
// flock that terminal programs take and the exclusive flag, so that no other program (root
// aside) can open the device while it is ours, and our lock files on it. Releasing it clears the
// exclusive flag, closes the descriptor and only then removes the locks; closing touches neither
// the line settings nor the data waiting in the device.
class TPortClaim {
public:
    TPortClaim() = default;
    TPortClaim(int fd, int error, TPortLocks locks = {})
        : FFd(fd), FError(error), FLocks(std::move(locks)) {}
    TPortClaim(TPortClaim&& other) noexcept;
    TPortClaim& operator=(TPortClaim&& other) noexcept;
    ~TPortClaim();

    bool Taken() const { return FFd >= 0; }
    int Fd() const { return FFd; }
    // Why the device could not be opened, when it was not taken.
    int Error() const { return FError; }
    // Makes the device ours alone: keeps `locks` until the claim is released, and sets the
    // exclusive flag, which only root passes.
    void Keep(TPortLocks locks);
    void Release();

private:
    int FFd = -1;
    int FError = 0;
    bool FExclusive = false;  // set by us, and so ours to clear
    TPortLocks FLocks;
};

// Whether `device` may be used now, and if not, why: held by another program (a lock file that
// names it, a process that has the device open: `findHolder`, or a look through /proc under
// `roots` when empty), not accessible to this user, or kept from us by the lock files. The one
// order in which every look at a port is made, for --list as for an open. Opens nothing and
// changes nothing.
std::optional<TRefusalReason> DiagnosePort(const QString& device,
                                           const TPortHolderRoots& roots = {},
                                           const THolderLookup& findHolder = {});

// What a claim found: the port ours, why it may not be used, or a device that cannot be opened
// at all, whose Error() says why.
struct TClaimResult {
    std::optional<TRefusalReason> Refusal;  // THeld when another program holds it
    TPortClaim Claim;                       // taken when the port is ours
};

// Makes `device` ours, when DiagnosePort finds nothing against it and, on our own descriptor,
// nobody else has its flock or its exclusive flag. Only then, when the port is known to be free,
// are the stale locks of processes that have ended removed and ours written.
TClaimResult ClaimPort(const QString& device, const TPortHolderRoots& roots = {},
                       const THolderLookup& findHolder = {});
