#pragma once
// The machine's serial ports for the toolkit on Windows: the values of the registry's serial
// device map, HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, read as the original's registry accessor reads
// them, and opened by their COM names.

#include <windows.h>

#include <string>

#include "comportdevice.h"
#include "serialmap.h"

class TWin32PortMap : public TSerialPortMap {
public:
    // The ports listed under `key` of `root`; a test gives a key of its own, and an opener that
    // fails as it asks.
    explicit TWin32PortMap(HKEY root = HKEY_LOCAL_MACHINE,
                           std::wstring key = L"HARDWARE\\DEVICEMAP\\SERIALCOMM",
                           TPortOpener opener = OpenComPort);

    // In the registry's order. A key that cannot be read lists nothing, as on a machine without
    // serial ports, where Windows has no such key; a value that is not a string raises Exception
    // with "Invalid data type for '<name>'".
    std::vector<TRegistryValue> Values() const override;
    // Empty: Windows opens a port by its name, and its kernel device's name ("\Device\Serial0")
    // is no name to show a user.
    String DeviceOf(int comNumber) const override;
    // A device on `application`'s loop, which must be a TWin32MessageLoop.
    std::unique_ptr<TComPortDevice> NewDevice(TApplication& application) const override;
    TMachine Machine() const override { return TMachine::Windows; }
    // COM names alone: the ports Windows announces as they arrive, each told as appeared (a
    // holder shows only when the port is opened). Null when the watch's window cannot be made,
    // as for a map that never changes.
    std::unique_ptr<TPortWatch> WatchPorts(TPortsAppeared onAppeared,
                                           TPortsRefused onRefused) const override;

private:
    HKEY FRoot;
    std::wstring FKey;
    TPortOpener FOpener;
};
