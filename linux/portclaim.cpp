#include "portclaim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <utility>

#include "portaccess.h"

namespace {

TClaimResult HeldBy(std::optional<TPortHolder> holder) {
    TClaimResult result;
    result.Held = true;
    result.Holder = std::move(holder);
    return result;
}

TClaimResult Held(const QString& device, const TPortHolderRoots& roots) {
    return HeldBy(FindPortHolder(device, roots));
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

// Opening alone changes nothing on the line: the settings are applied by the serial port
// library, and only once the device is ours. A holder we cannot see in /proc (another PID
// namespace, hidepid, another user's process) still shows by its exclusive flag or its flock.
TClaimResult OpenClaim(const QString& device, const TPortHolderRoots& roots, TPortLocks locks) {
    const int fd =
        ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EBUSY) return Held(device, roots);  // exclusive use, asked for by another
        return Claimed(TPortClaim(-1, errno, std::move(locks)));
    }
    TPortClaim claim(fd, 0, std::move(locks));
    int exclusive = 0;
    // Root is let through the exclusive flag, so it is read rather than relied on.
    if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) return Held(device, roots);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return Held(device, roots);
    return Claimed(std::move(claim));
}

}  // namespace

TPortClaim::TPortClaim(TPortClaim&& other) noexcept
    : FFd(std::exchange(other.FFd, -1)), FError(other.FError), FLocks(std::move(other.FLocks)) {}

TPortClaim& TPortClaim::operator=(TPortClaim&& other) noexcept {
    if (this != &other) {
        Release();
        FFd = std::exchange(other.FFd, -1);
        FError = other.FError;
        FLocks = std::move(other.FLocks);
    }
    return *this;
}

TPortClaim::~TPortClaim() {
    Release();
}

void TPortClaim::Release() {
    if (FFd >= 0) ::close(std::exchange(FFd, -1));
    FLocks.Release();
}

TClaimResult ClaimPort(const QString& device, const TPortHolderRoots& roots,
                       const THolderLookup& findHolder) {
    // A device that is not there is reported as missing by the open itself.
    if (!QFileInfo::exists(device)) return Claimed(TPortClaim(-1, ENOENT));
    // Our locks first: from then on a program that honours lock files keeps off, and none can
    // write its own between our look and the serial port library's lock, but in the moment
    // between ours making way and the library writing its own.
    TLockTaking locks = TakePortLocks(device, roots);
    if (locks.Holder) return HeldBy(std::move(locks.Holder));
    if (auto holder = findHolder ? findHolder(device) : FindPortHolder(device, roots))
        return HeldBy(std::move(holder));
    // A holder first, then a device we may not use, as --list tells them, then the locks.
    if (!locks.Problem.isEmpty() && AccessProblem(device).isEmpty()) return Blocked(locks.Problem);
    return OpenClaim(device, roots, std::move(locks.Locks));
}
