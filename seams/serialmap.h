#pragma once
// The machine's serial ports, as the registry's serial device map holds them: one value a port,
// whose name is the device and whose data is the port's name, "COM<n>". The port list reads it
// in enumeration order; a serial port component opens COM<n> through it.

#include <functional>
#include <memory>
#include <vector>

#include "portfacts.h"
#include "sysutils.h"

class TApplication;
class TComPortDevice;

struct TRegistryValue {
    String Name;  // the device: /dev/ttyUSB0, \Device\Serial0
    String Data;  // the port's name: COM101
};

// "COM3": a port's name by its number.
String ComName(int comNumber);

// The device of the port COM<comNumber> among `values` (the name compared in any letter case),
// or empty when none is.
String DeviceIn(const std::vector<TRegistryValue>& values, int comNumber);

// Told of ports that have appeared, each as the map would list it.
using TPortsAppeared = std::function<void(const std::vector<TRegistryValue>& ports)>;

// A port that has appeared but may not be used yet: another program holds it, or the system
// keeps this user off it.
struct TRefusedPort {
    TRegistryValue Port;
    TRefusalReason Reason;
};
// Told of ports that have appeared but may not be used yet, each with why.
using TPortsRefused = std::function<void(const std::vector<TRefusedPort>& ports)>;

// Reports ports that appear for as long as it lives; freeing it stops the reports.
class TPortWatch {
public:
    virtual ~TPortWatch() = default;
};

class TSerialPortMap {
public:
    virtual ~TSerialPortMap() = default;
    // The values, in the order the registry enumerates them.
    virtual std::vector<TRegistryValue> Values() const = 0;
    // The device of port COM<comNumber>, or empty when the map holds no such port.
    virtual String DeviceOf(int comNumber) const;
    // What is known of `device`, found without opening it: the device alone unless the platform
    // knows more.
    virtual TPortIdentity IdentityOf(const String& device) const;
    // The serial devices the machine has but a search leaves out, and why.
    virtual std::vector<TNotProbed> NotProbed() const { return {}; }
    // Which kind of machine the ports are on, for the words that say where to look for a port.
    virtual TMachine Machine() const = 0;
    // Calls `onAppeared`, from the message loop, with the ports that appear from now on, each once
    // the machine has set it up (its permissions final), until the watch is freed. Null where
    // the ports cannot be watched, or never change. Where the platform can tell that a port may
    // not be used yet, it calls `onRefused` (when given) instead, and `onAppeared` once the port
    // may be used; elsewhere every port is told as appeared.
    virtual std::unique_ptr<TPortWatch> WatchPorts(TPortsAppeared onAppeared,
                                                   TPortsRefused onRefused) const;
    // The platform's side of a serial port component that opens this map's ports, for
    // `application`, whose boxes and waits it uses.
    virtual std::unique_ptr<TComPortDevice> NewDevice(TApplication& application) const = 0;
};
