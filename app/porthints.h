#pragma once
// Tells the user which device a COM port is: resting the pointer on a log line that names
// "COM<n>" shows that port's device and what else is known of it, who held it when it could not
// be opened, that its device was missing, or that its Bluetooth remote did not connect, with the
// remedy.

#include <map>
#include <set>

#include "portfacts.h"
#include "sysutils.h"

class TApdComPort;
class TSerialPortMap;

class TPortHints {
public:
    // Learns from `port` who held a port it was refused, and whether a link came up.
    TPortHints(const TSerialPortMap& map, TApdComPort& port);
    // The lines for the port named on `line`, or empty when it names none the map knows.
    String HintFor(const String& line) const;

private:
    const TSerialPortMap& FMap;
    std::map<String, TPortHolder> FHolders;  // by device
    std::set<String> FNotConnected;          // devices
    std::set<String> FMissing;               // devices not there when last opened
};
