#include "portclaim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <utility>

namespace {

TClaimResult Held(const QString& device, const TPortHolderRoots& roots) {
    return {true, FindPortHolder(device, roots), {}};
}

// Opening alone changes nothing on the line: the settings are applied by the serial port
// library, and only once the device is ours. A holder we cannot see in /proc (another PID
// namespace, hidepid, another user's process) still shows by its exclusive flag or its flock.
TClaimResult OpenClaim(const QString& device, const TPortHolderRoots& roots) {
    const int fd =
        ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EBUSY) return Held(device, roots);  // exclusive use, asked for by another
        return {false, std::nullopt, TPortClaim(-1, errno)};
    }
    TPortClaim claim(fd, 0);
    int exclusive = 0;
    // Root is let through the exclusive flag, so it is read rather than relied on.
    if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) return Held(device, roots);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return Held(device, roots);
    return {false, std::nullopt, std::move(claim)};
}

}  // namespace

TPortClaim::TPortClaim(TPortClaim&& other) noexcept
    : FFd(std::exchange(other.FFd, -1)), FError(other.FError) {}

TPortClaim& TPortClaim::operator=(TPortClaim&& other) noexcept {
    if (this != &other) {
        Release();
        FFd = std::exchange(other.FFd, -1);
        FError = other.FError;
    }
    return *this;
}

TPortClaim::~TPortClaim() {
    Release();
}

void TPortClaim::Release() {
    if (FFd >= 0) ::close(std::exchange(FFd, -1));
}

TClaimResult ClaimPort(const QString& device, const TPortHolderRoots& roots,
                       const THolderLookup& findHolder) {
    // A device that is not there is reported as missing by the open itself.
    if (!QFileInfo::exists(device)) return {false, std::nullopt, TPortClaim(-1, ENOENT)};
    if (auto holder = findHolder ? findHolder(device) : FindPortHolder(device, roots))
        return {true, std::move(holder), {}};
    TClaimResult claim = OpenClaim(device, roots);
    if (claim.Held) return claim;
    // A lock file written in the microseconds between this and the serial port library's own
    // lock is not seen; one in the traditional format would then be taken over as stale. The
    // flock and the exclusive flag still keep out programs that use them.
    RemoveStaleLocks(device, roots);
    return claim;
}
