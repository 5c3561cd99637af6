#pragma once
// What the platform finds out about a serial port, as facts: who holds it, why it may not be
// used, what it is, how far a Bluetooth link has come. The words users read are made from them in
// one place (seams/portwords), so that the window, its boxes, the footer, the tooltips and the
// terminal say the same fact in the same words.

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "sysutils.h"

// Another program that holds a port.
struct TPortHolder {
    std::int64_t Pid = 0;  // 0 when not known
    String Program;        // its name; empty when not known
    String Lock;           // the lock file that says the port is held, when no process is known
    // The lock names a PID that we, in a container, cannot see: a process outside may hold it.
    bool OutsideContainer = false;
};

// Why a port may not be used now.
struct THeld {
    TPortHolder Holder;
};
// This user may not read and write the device.
struct TAccessDenied {
    String Owner;  // the device file's owner and group, by name
    String Group;
    unsigned Mode = 0;  // its permission bits
    bool GroupMayUse = false;  // the group may read and write it, and is not root's
};
// No lock file can be written, and a lock that other programs do not look for protects nothing.
struct TLockDirFault {
    enum class TKind { Full, ReadOnly, Missing, Other } Kind = TKind::Other;
    String Directory;
    String SystemMessage;  // for Other: the system's words for what went wrong
};
// A lock left by a process that has ended, which only its owner (or root) may remove.
struct TStaleLockOfOther {
    String Lock;
    std::int64_t Pid = 0;
    String Owner;  // the user who may remove it; "root" when only root may
};
// The device's name does not fit a lock file, by which others would see that it is in use.
struct TNameTooLong {};
// The device could not be opened for another reason.
struct TOpenFailure {
    String SystemMessage;
};
// The port was listed, but its device was not there when it was opened: unplugged since, or a
// name the system still lists for a device whose driver has gone or never started.
struct TMissingDevice {};
using TRefusalReason = std::variant<THeld, TAccessDenied, TLockDirFault, TStaleLockOfOther,
                                    TNameTooLong, TOpenFailure, TMissingDevice>;

// Whether a port refused for `reason` may become usable as it is, once its holder lets go or the
// user changes what keeps it off: for anything but a device that fails or is not there.
inline bool MayBecomeFree(const TRefusalReason& reason) {
    return !std::holds_alternative<TOpenFailure>(reason) &&
           !std::holds_alternative<TMissingDevice>(reason);
}

struct TPortRefusal {
    String Device;  // as the port map names it
    TRefusalReason Reason;
};

enum class TLinkState { Connecting, Up, Failed };

// What a user recognises a port by. Fields not known are empty.
struct TPortIdentity {
    String Device;        // /dev/ttyUSB0, \Device\Serial0
    String StableName;    // a name that survives replugging, such as its /dev/serial/by-id link
    String Description;   // the product, as the device or its driver names it
    String Manufacturer;
    String VidPid;  // USB vendor and product, "0403:6001"
    String SerialNumber;
    // A Bluetooth port's remote: its address, its RFCOMM channel, the name it is known by.
    String BluetoothAddress{};  // "00:1D:A5:68:98:8B"
    int BluetoothChannel = 0;
    String BluetoothName{};
    // The name the user's Wine prefix gives the port, "COM33", for Windows programs run under
    // Wine; empty when it gives none.
    String WinePort{};
    bool IsBluetooth() const { return !BluetoothAddress.empty(); }
};

// The machine's serial devices could not be looked for: where the platform looks, and why not.
struct TListingFault {
    String Path;
    String SystemMessage;
};

// A serial device the machine has that a search leaves out, and why.
struct TNotProbed {
    enum class TKind {
        Console,        // the kernel writes its messages there
        TakenByBrltty,  // a USB serial adapter the braille service has taken: it has no port
    } Kind = TKind::Console;
    String Device;       // its path; empty for an adapter that has no port
    String VidPid;       // a USB adapter's vendor and product, "1a86:7523"
    String Description;  // its product
    std::optional<std::int64_t> BrlttyPid;  // TakenByBrltty: brltty's, when it runs
};

// The kind of machine the ports are on: where a user looks for a port the system has seen, and
// how a Bluetooth tool gets one, differ between them.
enum class TMachine { Linux, Windows };
