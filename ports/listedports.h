#pragma once
// The ports a search probes, in the window's order, and how a port and its rates are named to the
// user; shared by the window's footer and tooltips and the terminal commands.

#include <vector>

#include "serialmap.h"
#include "sysutils.h"

struct TListedPort {
    String Name;  // COM3
    String Device;
    // A name that survives replugging (its /dev/serial/by-id link), or the link the user named
    // the port by; empty when it has none.
    String StableName{};
};

// The port map's ports in the order the window probes them, ascending by COM number. Raises
// EConvertError for a port name that is not "COM" and a number, as the window does.
std::vector<TListedPort> ListedPorts(const TSerialPortMap& map);

// "COM3 (/dev/ttyUSB0)", or "COM3" when the device is not known or is the port's name itself;
// with its stable name beside the device when it has one, as the user may know it by that:
// "COM3 (/dev/ttyUSB0, /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0)".
String PortOnDevice(const String& name, const String& device, const String& stableName = {});

// "at 9600 baud", "at 38400 and 9600 baud", "at 115200, 38400 and 9600 baud".
String AtBaud(const std::vector<int>& rates);

// "COM3", "COM3 and COM4", "COM3, COM4 and COM5".
String Enumeration(const std::vector<String>& items);
