/*
 * Reads an RFCOMM tty's facts from its sysfs directory: the driver's major number, the remote's
 * address and channel, and how far the link has come.
 */
#include "bluetooth.h"

#include <poll.h>

#include "kernelfiles.h"
#include "paths.h"

namespace {
// The RFCOMM tty driver's major device number.
constexpr QByteArrayView kRfcommMajor = "216";
}  // namespace

bool IsRfcommTty(const QString& ttyDir) {
    const QByteArray dev = ReadSmallFile(ttyDir + QStringLiteral("/dev")).trimmed();
    // The dev file reads "major:minor", and only the part before the colon is compared.
    return dev.split(':').value(0) == kRfcommMajor;
}

void ReadRemote(TPortIdentity& identity, const QString& ttyDir) {
    identity.BluetoothAddress =
        ReadSmallFile(ttyDir + QStringLiteral("/address")).trimmed().toUpper().toStdString();
    identity.BluetoothChannel =
        ReadSmallFile(ttyDir + QStringLiteral("/channel")).trimmed().toInt();
}

TLinkState RfcommLinkState(const QString& ttyDir, int fd) {
    pollfd hangUp{fd, 0, 0};  // a hang-up and an error are reported whatever is asked for
    // A zero timeout only checks and never waits; with no hang-up, the presence of the device
    // entry tells Up from Connecting.
    if (::poll(&hangUp, 1, 0) == 1 && (hangUp.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        return TLinkState::Failed;
    return PathExists(ttyDir + QStringLiteral("/device")) ? TLinkState::Up
                                                                 : TLinkState::Connecting;
}
