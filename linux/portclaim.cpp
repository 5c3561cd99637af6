#include "portclaim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

#include "paths.h"
#include "portaccess.h"

namespace {

TClaimResult Refused(TRefusalReason reason) {
    TClaimResult result;
    result.Refusal = std::move(reason);
    return result;
}

// Held by a program we cannot name: its exclusive flag or flock is all that shows of it.
TClaimResult HeldUnseen() {
    return Refused(THeld{});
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

std::optional<TRefusalReason> DiagnosePort(const QString& device, const TPortHolderRoots& roots,
                                           const THolderLookup& findHolder) {
    if (auto holder = LockedHolder(device, roots)) return THeld{*holder};
    if (auto holder = findHolder ? findHolder(device) : OpenHolder(device, roots.Proc))
        return THeld{*holder};
    if (auto problem = AccessProblem(device)) return problem;
    return LockProblem(device, roots);
}

TClaimResult ClaimPort(const QString& device, const TPortHolderRoots& roots,
                       const THolderLookup& findHolder) {
    TClaimResult result;
    // A device that is not there is reported as missing, whatever lock it left behind.
    if (!PathExists(device)) {
        result.Claim = TPortClaim(-1, ENOENT);
        return result;
    }
    if (auto refusal = DiagnosePort(device, roots, findHolder)) return Refused(*refusal);
    // Opening alone changes nothing on the line; the settings are applied only once the device
    // is ours. A holder we cannot see in /proc (another PID namespace, hidepid, another user's
    // process) still shows by its exclusive flag or its flock.
    const int fd = ::open(PathBytes(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EBUSY) return HeldUnseen();  // exclusive use, asked for by another
        result.Claim = TPortClaim(-1, errno);
        return result;
    }
    TPortClaim claim(fd, 0);
    int exclusive = 0;
    // Root is let through the exclusive flag, so it is read rather than relied on.
    if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) return HeldUnseen();
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return HeldUnseen();

    // Known to be free: only now may a dead process's lock go, and ours be written.
    TLockTaking locks = TakePortLocks(device, roots);
    if (locks.Holder) return Refused(THeld{*locks.Holder});
    if (locks.Problem) return Refused(*locks.Problem);
    // From here until we let go, no other program but root's can open the device.
    claim.Keep(std::move(locks.Locks));
    result.Claim = std::move(claim);
    return result;
}
