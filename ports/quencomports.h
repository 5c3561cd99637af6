#pragma once
// The port controller: the list of the machine's serial ports, and the operations that select,
// open, close and write to the serial port component, reporting a missing or closed port to the
// user instead of failing.

#include <cstdint>
#include <vector>

#include "classes.h"
#include "serialmap.h"
#include "sysutils.h"

class TApdComPort;
class TApplication;

// Orders two port-number texts by their numeric value: -1, 0 or 1. Raises EConvertError for a
// text that is not an integer.
int ComparePortNumbers(const String& first, const String& second);

// "COM12" gives "12": the prefix goes by position, "COM" is not checked.
String PortNumberText(const String& portName);

// The registered ports ascending by their port numbers, which are compared only once there are
// two ports: the order every search probes them in.
std::vector<TRegistryValue> SortedPorts(const TSerialPortMap& registry);

class TQuenComPort : public TObject {
public:
    TQuenComPort(TApdComPort& port, const TSerialPortMap& registry, TApplication& application);

    TApdComPort& Port;  // driven, not owned
    TNotifyEvent OnBaudChanged;
    TNotifyEvent OnPortNumberChanged;

    virtual void BaudChanged();
    virtual void PortNumberChanged();

    // The registered ports as port-number texts ("COM12" gives "12"), in ascending numeric order.
    std::vector<String> GetPortList() const;

    void SetBaud(std::int32_t value);
    void SetPortNumber(std::int32_t value);  // the component keeps the low 16 bits
    bool OpenPort();
    void ClosePort();
    void SendText(const String& text);

private:
    const TSerialPortMap& FRegistry;
    TApplication& FApplication;
};
