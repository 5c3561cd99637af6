/*
 * Turns the port facts the platform finds into the sentences users read. RefusalText passes a
 * refusal's reason through std::visit, and each alternative goes to one helper in the anonymous
 * namespace, which builds a "Cannot open <device>: …" sentence. HeldReason joins DescribeHolder's
 * name for the holder with HolderRemedy's advice, which only ModemManager and gpsd have. The other
 * functions each build one kind of text from a TPortIdentity, a TNotProbed or a machine kind. They
 * keep no state, so they may be called in any order.
 */
#include "portwords.h"

namespace {

// Gathers the lambdas given to it into one object that has every one of their call operators, so
// std::visit in RefusalText calls the lambda that takes the reason's current alternative.
template <class... Visitors>
struct TOverloaded : Visitors... {
    using Visitors::operator()...;
};
// Lets TOverloaded{...} take its base types from the lambdas passed to it, which have no names to
// write.
template <class... Visitors>
TOverloaded(Visitors...) -> TOverloaded<Visitors...>;

// Four octal digits, as ls and chmod write a mode; printf's formatting would bring its floating
// point into the Windows program for this alone.
String Octal(unsigned mode) {
    // Starts as "0000" and fills from the last digit backward, three bits per digit. Any bits
    // above the lowest twelve are not shown.
    String text(4, '0');
    // Mode 420 gives 4, then 52 gives 4, then 6 gives 6, then 0 gives 0, read as "0644".
    for (auto digit = text.rbegin(); digit != text.rend(); ++digit, mode >>= 3)
        *digit = char('0' + (mode & 7u));
    return text;
}

// GroupMayUse chooses between the two sentences. Only when the group can reach the device is
// joining it given as the remedy.
String AccessText(const String& device, const TAccessDenied& denied) {
    // Joining the root group is no remedy to recommend.
    if (denied.GroupMayUse)
        return "Cannot open " + device + ": permission denied. Join the " + denied.Group +
               " group (sudo usermod -aG " + denied.Group + " $USER), then log in again.";
    // When no group would help, the owner, group and mode are shown, so the user can see why the
    // device is closed to them.
    return "Cannot open " + device +
           ": permission denied, and no group membership would help: it belongs to " +
           denied.Owner + ", group " + denied.Group + ", mode " + Octal(denied.Mode) + ".";
}

String LockDirText(const String& device, const TLockDirFault& fault) {
    // Every kind of fault begins with this clause. Each case only adds what to do.
    const String cannot =
        "Cannot open " + device + ": no lock file can be written in " + fault.Directory;
    // Each of the three known kinds returns here. Other leaves the switch for the general sentence
    // below.
    switch (fault.Kind) {
        case TLockDirFault::TKind::Full:
            return cannot + ", which is full. Make room there, then try again.";
        case TLockDirFault::TKind::ReadOnly:
            return cannot + ", which is read-only. Mount it read-write.";
        case TLockDirFault::TKind::Missing:
            return cannot + ", which does not exist. Create it as Debian has it: sudo install -d -m "
                            "1777 " +
                   fault.Directory;
        case TLockDirFault::TKind::Other:
            break;
    }
    // Reached for Other, and for any Kind value that none of the cases names. The system's own
    // message says what went wrong.
    return cannot + ": " + fault.SystemMessage +
           ". Make it writable for everyone, with the sticky bit, as Debian has it: sudo chmod "
           "1777 " +
           fault.Directory;
}

String StaleLockText(const String& device, const TStaleLockOfOther& stale) {
    // A lock owned by root names root alone, so the text never reads "root or root".
    const String who = stale.Owner == "root" ? stale.Owner : stale.Owner + " or root";
    return "Cannot open " + device + ": its lock file " + stale.Lock + " is stale (PID " +
           IntToStr(stale.Pid) + " has ended), but only " + who + " may remove it: sudo rm " +
           stale.Lock;
}

}  // namespace

// A Pid of 0 or less means no process is known. The container case is tested first, since it is
// only told when the PID is unknown.
String DescribeHolder(const TPortHolder& holder) {
    if (holder.Pid <= 0 && holder.OutsideContainer)
        return "another program (lock file " + holder.Lock +
               "; a process outside this container may hold it)";
    // Without a PID, the lock file is the only lead. With no lock file either, the holder is just
    // "another program".
    if (holder.Pid <= 0)
        return holder.Lock.empty() ? "another program"
                                   : "another program (lock file " + holder.Lock + ")";
    // With a PID, the program's name is shown when known. Otherwise the PID alone is.
    if (holder.Program.empty()) return "PID " + IntToStr(holder.Pid);
    return holder.Program + " (PID " + IntToStr(holder.Pid) + ")";
}

String HolderRemedy(const TPortHolder& holder, const TPortIdentity& identity) {
    // Holders are recognised by exact program name, so any other name gets no remedy.
    if (holder.Program == "ModemManager") {
        const String stop =
            "ModemManager probes serial ports for modems: stop it (sudo systemctl stop "
            "ModemManager)";
        // VidPid holds vendor and product split at the first colon. For example, "1a86:7523" gives
        // idVendor "1a86" and idProduct "7523" in the udev rule.
        const auto colon = identity.VidPid.find(':');
        // Without a colon the IDs cannot be split, so only the advice to stop the service is
        // given.
        if (colon == String::npos) return stop + '.';
        return stop +
               ", or keep it off this adapter with a udev rule, a file in /etc/udev/rules.d such "
               "as 99-scan-tool.rules holding the line ATTRS{idVendor}==\"" +
               identity.VidPid.substr(0, colon) + "\", ATTRS{idProduct}==\"" +
               identity.VidPid.substr(colon + 1) +
               "\", ENV{ID_MM_DEVICE_IGNORE}=\"1\", then plug the adapter in again.";
    }
    if (holder.Program == "gpsd")
        return "gpsd, the GPS service, takes USB serial adapters that may be GPS receivers: stop "
               "it (sudo systemctl stop gpsd.socket gpsd), or set USBAUTO=\"false\" in "
               "/etc/default/gpsd.";
    // Empty means no known remedy. HeldReason tests for this to leave out the colon.
    return {};
}

String HeldReason(const TPortHolder& holder, const TPortIdentity& identity) {
    const String remedy = HolderRemedy(holder, identity);
    // "held by PID 4242" when there is no remedy. Otherwise ": " and the remedy follow the holder.
    return "held by " + DescribeHolder(holder) + (remedy.empty() ? String() : ": " + remedy);
}

// std::visit needs a lambda for each alternative of Reason, and all of them must return one type.
// Each returns String, because "literal" + String is a String.
String RefusalText(const TPortRefusal& refusal, const TPortIdentity& identity) {
    const String& device = refusal.Device;
    return std::visit(
        TOverloaded{
            [&](const THeld& held) { return HeldReason(held.Holder, identity); },
            [&](const TAccessDenied& denied) { return AccessText(device, denied); },
            [&](const TLockDirFault& fault) { return LockDirText(device, fault); },
            [&](const TStaleLockOfOther& stale) { return StaleLockText(device, stale); },
            [&](const TNameTooLong&) {
                return "Cannot open " + device +
                       ": its name is too long for a lock file, by which other programs would "
                       "see that it is in use.";
            },
            [&](const TOpenFailure& failure) {
                // The system's message is appended as it stands, with no remedy.
                return "Cannot open " + device + ": " + failure.SystemMessage;
            },
            [&](const TMissingDevice&) { return "Cannot open " + device + ": it is not there."; },
        },
        refusal.Reason);
}

String MissingRemedy(TMachine machine) {
    // Begins with "; " so that it joins the clause before it.
    const String again = "; plug it in again, then press Start";
    switch (machine) {
        case TMachine::Linux:
            return "its adapter was unplugged, or its device has gone" + again;
        case TMachine::Windows:
            // A name left in the registry by a device whose driver has stopped looks the same.
            return "its adapter was unplugged, or Windows has no working driver for it (Device "
                   "Manager shows which)" + again;
    }
    // Reached only for a machine value that neither case names.
    return "its adapter was unplugged" + again;
}

String DescribeRemote(const TPortIdentity& identity) {
    String text;
    // The name and its comma are left out when the name is unknown.
    if (!identity.BluetoothName.empty()) text = identity.BluetoothName + ", ";
    text += identity.BluetoothAddress;
    // A channel of 0 or less is not shown.
    if (identity.BluetoothChannel > 0) text += ", channel " + IntToStr(identity.BluetoothChannel);
    return text;
}

String RemoteName(const TPortIdentity& identity) {
    return identity.BluetoothName.empty() ? identity.BluetoothAddress : identity.BluetoothName;
}

String NotConnectedRemedy() {
    return "check that it is switched on, paired with this computer and in range";
}

String NotConnectedReason(const TPortIdentity& identity) {
    return RemoteName(identity) + " did not connect: " + NotConnectedRemedy();
}

String NotProbedReason(const TNotProbed& port) {
    // The console kind is tested first. Every other kind is treated as an adapter kept by brltty.
    if (port.Kind == TNotProbed::TKind::Console)
        // A server's or a virtual machine's only serial port is often its console, and is
        // where its administrator reads the kernel; no reason to change the kernel for a search.
        // Short enough that the listing's line fits in a terminal's 80 columns.
        return "the kernel's console, where it writes its messages";
    // For example, "1a86:7523 (USB Serial)", or the IDs alone without a description.
    const String adapter =
        port.Description.empty() ? port.VidPid : port.VidPid + " (" + port.Description + ")";
    const String remedy =
        "If you use no braille display, remove brltty (sudo apt remove brltty), then unplug the "
        "adapter and plug it in again.";
    // A known brltty PID names the process that holds the adapter. Without one, only udev's
    // marking is reported. Both texts end with the same remedy.
    if (port.BrlttyPid)
        return "brltty (PID " + IntToStr(*port.BrlttyPid) +
               "), the braille display service, has taken the USB serial adapter " + adapter +
               ", so it has no serial port. " + remedy;
    return "udev has marked the USB serial adapter " + adapter +
           " as a braille display for brltty, so it has no serial port. " + remedy;
}

String LeftAsideLine(const TNotProbed& port) {
    // A port with no device path is named by its USB IDs, as "USB 1a86:7523".
    const String what = port.Device.empty() ? "USB " + port.VidPid : port.Device;
    return what + ": left aside: " + NotProbedReason(port);
}

String NotFoundAdvice(TMachine machine, bool portsFound) {
    // portsFound chooses the opening sentence. The machine adds where to check.
    const String plug = portsFound
                            ? "If the scan tool's adapter is not among these ports, plug it in. "
                            : "Plug the scan tool's adapter in. ";
    switch (machine) {
        case TMachine::Linux:
            return plug +
                   "lsusb and dmesg show whether the system saw it. A Bluetooth scan tool must "
                   "first be paired, then bound to a port (see man orvinto).";
        case TMachine::Windows:
            return plug +
                   "Device Manager shows whether Windows saw it, under \"Ports (COM & LPT)\". A "
                   "Bluetooth scan tool must first be paired in Bluetooth settings, which gives "
                   "it a COM port.";
    }
    // Only the opening sentence is returned, for a machine value that neither case names.
    return plug;
}

String ListingFaultText(const TListingFault& fault) {
    return "Cannot list the serial ports: " + fault.Path + " cannot be read (" +
           fault.SystemMessage + ").";
}

// The device is always the first line. Each later line appears only when its facts are known.
std::vector<String> DescribeIdentity(const TPortIdentity& identity) {
    std::vector<String> lines{identity.Device};
    if (!identity.StableName.empty()) lines.push_back(identity.StableName);
    String product = identity.Manufacturer;
    if (!identity.Description.empty())
        product += (product.empty() ? "" : " ") + identity.Description;
    if (!product.empty()) lines.push_back(product);
    String usb;
    if (!identity.VidPid.empty()) usb = "USB " + identity.VidPid;
    if (!identity.SerialNumber.empty())
        usb += (usb.empty() ? "" : ", ") + String("serial number ") + identity.SerialNumber;
    if (!usb.empty()) lines.push_back(usb);
    if (identity.IsBluetooth()) lines.push_back("Bluetooth: " + DescribeRemote(identity));
    if (!identity.WinePort.empty()) lines.push_back("Wine: " + identity.WinePort);
    return lines;
}
