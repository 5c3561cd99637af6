#include "portclaim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

#include "paths.h"

namespace {

TClaimResult HeldBy(std::optional<TPortHolder> holder) {
    TClaimResult result;
    result.Held = true;
    result.Holder = std::move(holder);
    return result;
}

// Taken, or when `claim` is not, a device whose open is left to report why.
TClaimResult Claimed(TPortClaim claim) {
    TClaimResult result;
    result.Claim = std::move(claim);
    return result;
}

TClaimResult Blocked(const QString& problem) {
    TClaimResult result;
    result.Problem = problem;
    return result;
}

}  // namespace

TPortClaim::TPortClaim(TPortClaim&& other) noexcept
    : FFd(std::exchange(other.FFd, -1)),
      FError(other.FError),
      FExclusive(std::exchange(other.FExclusive, false)),
      FLocks(std::move(other.FLocks)) {}

TPortClaim& TPortClaim::operator=(TPortClaim&& other) noexcept {
    if (this != &other) {
        Release();
        FFd = std::exchange(other.FFd, -1);
        FError = other.FError;
        FExclusive = std::exchange(other.FExclusive, false);
        FLocks = std::move(other.FLocks);
    }
    return *this;
}

void TPortClaim::Keep(TPortLocks locks) {
    FLocks = std::move(locks);
    FExclusive = ::ioctl(FFd, TIOCEXCL) == 0;
}

TPortClaim::~TPortClaim() {
    Release();
}

void TPortClaim::Release() {
    if (FFd >= 0) {
        // The flag belongs to the device, not to our descriptor: left set, it would keep
        // everyone but root off the port after we have gone. One we did not set is not ours.
        if (std::exchange(FExclusive, false)) ::ioctl(FFd, TIOCNXCL);
        ::close(std::exchange(FFd, -1));
    }
    FLocks.Release();  // only once the device is closed, so nobody can take it between
}

TClaimResult ClaimPort(const QString& device, const TPortHolderRoots& roots,
                       const THolderLookup& findHolder) {
    // A device that is not there is reported as missing by the open itself.
    if (!PathExists(device)) return Claimed(TPortClaim(-1, ENOENT));
    if (auto holder = LockedHolder(device, roots)) return HeldBy(std::move(holder));
    if (auto holder = findHolder ? findHolder(device) : OpenHolder(device, roots.Proc))
        return HeldBy(std::move(holder));

    // Opening alone changes nothing on the line; the settings are applied only once the device
    // is ours. A holder we cannot see in /proc (another PID namespace, hidepid, another user's
    // process) still shows by its exclusive flag or its flock.
    const int fd =
        ::open(PathBytes(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EBUSY) return HeldBy(std::nullopt);  // exclusive use, asked for by another
        return Claimed(TPortClaim(-1, errno));
    }
    TPortClaim claim(fd, 0);
    int exclusive = 0;
    // Root is let through the exclusive flag, so it is read rather than relied on.
    if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) return HeldBy(std::nullopt);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return HeldBy(std::nullopt);

    // Known to be free: only now may a dead process's lock go, and ours be written.
    TLockTaking locks = TakePortLocks(device, roots);
    if (locks.Holder) return HeldBy(std::move(locks.Holder));
    if (!locks.Problem.isEmpty()) return Blocked(locks.Problem);
    // From here until we let go, no other program but root's can open the device.
    claim.Keep(std::move(locks.Locks));
    return Claimed(std::move(claim));
}
