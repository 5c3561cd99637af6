#include "portclaim.h"

#include <sys/file.h>
#include <QFileInfo>

#include "apdcomport.h"
#include "portholder.h"

namespace {
const char* const kAlreadyOpen = "ie_Open - device already open";
}  // namespace

void ClaimPort(const QString& device, const THolderLookup& findHolder) {
    // A device that is not there is reported as missing by the open itself.
    if (!QFileInfo::exists(device)) return;
    if (auto holder = findHolder ? findHolder(device) : FindPortHolder(device))
        throw EAlreadyOpen(QString::fromLatin1(kAlreadyOpen), std::move(holder));
    RemoveStaleLocks(device);
}

void LockOpenPort(int fd, const QString& device) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return;
    throw EAlreadyOpen(QString::fromLatin1(kAlreadyOpen), FindPortHolder(device));
}
