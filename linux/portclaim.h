#pragma once
// Making a serial port ours alone before a byte is written to it: nobody else may hold it, by a
// lock file, an open descriptor, an flock or the exclusive flag on the device.

#include <QString>
#include <optional>

#include "portholder.h"

// Our own descriptor on a device, with the exclusive flock that terminal programs take. Kept for
// as long as the serial port library has the device open, and released after it has closed it.
// Closing it touches neither the line settings nor the data waiting in the device.
class TPortClaim {
public:
    TPortClaim() = default;
    TPortClaim(int fd, int error) : FFd(fd), FError(error) {}
    TPortClaim(TPortClaim&& other) noexcept;
    TPortClaim& operator=(TPortClaim&& other) noexcept;
    ~TPortClaim();

    bool Taken() const { return FFd >= 0; }
    int Fd() const { return FFd; }
    // Why the device could not be opened, when it was not taken.
    int Error() const { return FError; }
    void Release();

private:
    int FFd = -1;
    int FError = 0;
};

// What a claim found: the port ours, held by another program, or a device that cannot be opened
// at all, whose open is left to report why.
struct TClaimResult {
    bool Held = false;                  // by another program
    std::optional<TPortHolder> Holder;  // which, when known
    TPortClaim Claim;                   // taken when the port is ours
};

// Whether another program holds `device`; if none does, takes our claim on it and clears the
// locks that dead processes left, so that the port's own lock can be taken. `findHolder` answers
// who holds it; FindPortHolder under `roots` when empty.
TClaimResult ClaimPort(const QString& device, const TPortHolderRoots& roots = {},
                       const THolderLookup& findHolder = {});
