#pragma once
// The ports a search probes, in the window's order, and how a port and its rates are named to
// the user; shared by the window's footer and tooltips and the terminal commands.

#include <QList>
#include <QString>

class TDeviceMap;

struct TListedPort {
    QString Name;  // COM3
    QString Device;
};

// The device map's ports in the order the window probes them, ascending by COM number. Raises
// EConvertError for a port name that is not "COM" and a number, as the window does.
QList<TListedPort> ListedPorts(const TDeviceMap& map);

// "COM3 (/dev/ttyUSB0)", or "COM3" when the device is not known.
QString PortOnDevice(const QString& name, const QString& device);

// "at 9600 baud", "at 38400 and 9600 baud".
QString AtBaud(const QList<int>& rates);
