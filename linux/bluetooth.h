#pragma once
// Bluetooth serial ports: the kernel's RFCOMM ttys, /dev/rfcomm<n>. A port bound to a remote has
// no parent device in sysfs while its link is down; opening the port is what brings the link up,
// which takes a second or more, and the last close takes it down again.

#include <QString>

#include "portfacts.h"

// Whether the tty that sysfs describes at `ttyDir` is an RFCOMM port, by its driver's major
// number.
bool IsRfcommTty(const QString& ttyDir);

// The remote's address and channel, as the RFCOMM tty at `ttyDir` gives them, into `identity`.
void ReadRemote(TPortIdentity& identity, const QString& ttyDir);

// How far the link that an open of the RFCOMM tty at `ttyDir` started has come; `fd` is that
// open descriptor. The kernel moves the tty under its Bluetooth connection in sysfs once the
// RFCOMM channel is connected, and hangs the tty up when the channel closes instead.
TLinkState RfcommLinkState(const QString& ttyDir, int fd);
