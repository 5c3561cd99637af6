#pragma once
// Making a serial port ours alone before a byte is written to it: nobody else may hold it, by a
// lock file, an open descriptor, an flock or the exclusive flag on the device.

#include <QString>
#include <optional>

#include "portholder.h"
#include "portlocks.h"

// Our own descriptor on a device, with the exclusive flock that terminal programs take, and our
// own lock files on it. Kept for as long as the serial port library has the device open, and
// released after it has closed it. Closing the descriptor touches neither the line settings nor
// the data waiting in the device.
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
    // Called just before the serial port library opens the device and writes its own lock.
    void MakeWayForLibrary() { FLocks.MakeWayForLibrary(); }
    void Release();

private:
    int FFd = -1;
    int FError = 0;
    TPortLocks FLocks;
};

// What a claim found: the port ours, held by another program, a problem with the lock files that
// keeps it from being claimed safely, or a device that cannot be opened at all, whose open is
// left to report why.
struct TClaimResult {
    bool Held = false;                  // by another program
    std::optional<TPortHolder> Holder;  // which, when known
    TPortClaim Claim;                   // taken when the port is ours
    QString Problem;                    // the lock files' problem, with the remedy
};

// Whether another program holds `device`; if none does, takes our locks and our claim on it,
// clearing on the way the locks that dead processes left. `findHolder` answers who holds it;
// FindPortHolder under `roots` when empty.
TClaimResult ClaimPort(const QString& device, const TPortHolderRoots& roots = {},
                       const THolderLookup& findHolder = {});
