#pragma once
// The ports a search probes, in the window's order, and how a port and its rates are named to the
// user; shared by the window's footer and tooltips and the terminal commands.

#include <vector>

#include "serialmap.h"
#include "sysutils.h"

struct TListedPort {
    String Name;  // COM3
    String Device;
};

// The port map's ports in the order the window probes them, ascending by COM number. Raises
// EConvertError for a port name that is not "COM" and a number, as the window does.
std::vector<TListedPort> ListedPorts(const TSerialPortMap& map);

// "COM3 (/dev/ttyUSB0)", or "COM3" when the device is not known or is the port's name itself.
String PortOnDevice(const String& name, const String& device);

// "at 9600 baud", "at 38400 and 9600 baud".
String AtBaud(const std::vector<int>& rates);
