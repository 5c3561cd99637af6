#pragma once
// Making a serial port ours alone before a byte is written to it: nobody else may hold it, by a
// lock file, an open descriptor, an flock or the exclusive flag on the device.

#include <QString>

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
    // Why the device could not be opened, when it was not taken.
    int Error() const { return FError; }
    void Release();

private:
    int FFd = -1;
    int FError = 0;
};

// Raises EAlreadyOpen, naming the holder when known, when another program holds `device`;
// otherwise takes our claim on it and clears the locks that dead processes left, so that the
// port's own lock can be taken. A device that cannot be opened at all gives an untaken claim:
// the open that follows reports why. `findHolder` answers who holds it; FindPortHolder under
// `roots` when empty.
TPortClaim ClaimPort(const QString& device, const TPortHolderRoots& roots = {},
                     const THolderLookup& findHolder = {});
