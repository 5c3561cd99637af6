#pragma once
// The words users read about their ports, made from the facts the platform finds (portfacts.h),
// written here once, below every room that shows them: the window's boxes, footer and tooltips
// and the terminal's lines all say the same fact in the same words.

#include <vector>

#include "portfacts.h"
#include "sysutils.h"

// "minicom (PID 1234)", "PID 1234", "another program (lock file /run/lock/LCK..ttyUSB0)", or
// "another program".
String DescribeHolder(const TPortHolder& holder);

// What to do about `holder` when it is a service known to take serial ports (ModemManager,
// gpsd), holding the port that `identity` describes; empty for any other holder.
String HolderRemedy(const TPortHolder& holder, const TPortIdentity& identity);

// "held by minicom (PID 4242)", and the remedy for a service known to take serial ports.
String HeldReason(const TPortHolder& holder, const TPortIdentity& identity);

// Why a port may not be used, as a sentence that names the remedy: "Cannot open /dev/ttyUSB0:
// permission denied. Join the dialout group (...), then log in again."
String RefusalText(const TPortRefusal& refusal, const TPortIdentity& identity = {});

// What became of a port that was listed but whose device was not there when it was opened, and
// what to do: "its adapter was unplugged, or …; plug it in again, then press Start".
String MissingRemedy(TMachine machine);

// How a user knows a Bluetooth remote: "OBDII, 00:1D:A5:68:98:8B, channel 1", without the name
// when it is not known.
String DescribeRemote(const TPortIdentity& identity);
// The remote's name, or its address.
String RemoteName(const TPortIdentity& identity);
// What to check when a Bluetooth remote did not connect.
String NotConnectedRemedy();
// "OBDII did not connect: check that …".
String NotConnectedReason(const TPortIdentity& identity);

// Why a search leaves a serial device out, with the remedy where there is one (the console
// has none: it is left alone on purpose).
String NotProbedReason(const TNotProbed& port);
// The device as a listing names it, then why searches leave it out: "/dev/ttyS0: left aside: the
// kernel's console, …", "USB 1a86:7523: left aside: brltty …".
String LeftAsideLine(const TNotProbed& port);

// What to try when a search found no serial port (`portsFound` false), or none answered on those
// it found: plug the adapter in, see whether the machine saw it, and give a Bluetooth tool a port.
String NotFoundAdvice(TMachine machine, bool portsFound);

// "Cannot list the serial ports: /sys/class/tty cannot be read (No such file or directory)."
String ListingFaultText(const TListingFault& fault);

// The identity as lines for a person: the device path, then each of the stable name, the maker
// and product, the USB numbers, the Bluetooth remote and the name under Wine that are known.
std::vector<String> DescribeIdentity(const TPortIdentity& identity);
