#include "bluetooth.h"

#include <poll.h>
#include <QStringList>

#include "paths.h"
#include "portidentity.h"
#include "systemports.h"

namespace {
// The RFCOMM tty driver's major device number.
constexpr QByteArrayView kRfcommMajor = "216";
}  // namespace

bool IsRfcommTty(const QString& ttyDir) {
    const QByteArray dev = ReadSmallFile(ttyDir + QStringLiteral("/dev")).trimmed();
    return dev.split(':').value(0) == kRfcommMajor;
}

void ReadRemote(TPortIdentity& identity, const QString& ttyDir) {
    identity.BluetoothAddress =
        QString::fromLatin1(ReadSmallFile(ttyDir + QStringLiteral("/address")).trimmed()).toUpper();
    identity.BluetoothChannel =
        ReadSmallFile(ttyDir + QStringLiteral("/channel")).trimmed().toInt();
}

TLinkState RfcommLinkState(const QString& ttyDir, int fd) {
    pollfd hangUp{fd, 0, 0};  // a hang-up and an error are reported whatever is asked for
    if (::poll(&hangUp, 1, 0) == 1 && (hangUp.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        return TLinkState::Failed;
    return PathExists(ttyDir + QStringLiteral("/device")) ? TLinkState::Up
                                                                 : TLinkState::Connecting;
}

QString DescribeRemote(const TPortIdentity& identity) {
    QStringList parts;
    if (!identity.BluetoothName.isEmpty()) parts.append(identity.BluetoothName);
    parts.append(identity.BluetoothAddress);
    if (identity.BluetoothChannel > 0)
        parts.append(QStringLiteral("channel %1").arg(identity.BluetoothChannel));
    return parts.join(QStringLiteral(", "));
}

QString RemoteName(const TPortIdentity& identity) {
    return identity.BluetoothName.isEmpty() ? identity.BluetoothAddress : identity.BluetoothName;
}

QString NotConnectedRemedy() {
    return QStringLiteral("check that it is switched on, paired with this computer and in range");
}

QString NotConnectedReason(const TPortIdentity& identity) {
    return RemoteName(identity) + QStringLiteral(" did not connect: ") + NotConnectedRemedy();
}
