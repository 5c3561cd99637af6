#pragma once
// The serial device map: which serial devices the machine has, each as a registry-style value
// whose name is the device path and whose data is its port name "COM<n>". The port list reads it
// in enumeration order; the serial port component opens COM<n> through it.

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "bluetooth.h"
#include "devicelinks.h"
#include "interferers.h"
#include "portholder.h"
#include "portidentity.h"
#include "systemports.h"
#include "wineports.h"

// A port of the map: its device path, such as /dev/ttyUSB0, and its name, such as COM101.
struct TDeviceValue {
    QString Name;
    QString Data;
};

class TDeviceMap {
public:
    virtual ~TDeviceMap() = default;
    virtual QList<TDeviceValue> Values() const = 0;
    // What is known of the device at `device`, found without opening it.
    virtual TPortIdentity IdentityOf(const QString& device) const;
    // The same for many devices, in their order, as a listing of every port asks it.
    virtual QList<TPortIdentity> IdentitiesOf(const QStringList& devices) const;
    // The stable names alone of `devices`, in their order (empty for one without): all a search
    // needs to name its ports, without asking anybody for a Bluetooth remote's name.
    virtual QStringList StableNamesOf(const QStringList& devices) const;
    // The device path of port COM<comNumber>, or an empty string when the map holds no such port.
    virtual QString DeviceOf(int comNumber) const;
    // Whether `device` is a Bluetooth port, whose link comes up only once it is opened.
    virtual bool IsBluetooth(const QString& device) const;
    // How far the link of the Bluetooth port `device` has come since `fd`, our descriptor of it,
    // opened it.
    virtual TLinkState LinkState(const QString& device, int fd) const;
    // The serial devices the machine has but a search leaves out, and why.
    virtual QList<TNotProbed> NotProbed() const { return {}; }
    // Why the map could not look for the machine's devices; empty when it could.
    virtual std::optional<TListingFault> ListingProblem() const { return {}; }
    // Where other programs' locks and processes are looked for, as the machine's ports are.
    virtual TPortHolderRoots HolderRoots() const { return {}; }
    // The folders whose changes may mean that a port appeared or was set up; none for a map
    // whose ports never change.
    virtual QStringList ChangingDirs() const { return {}; }
    // Whether the machine has finished setting `device` up, so that its permissions are final.
    virtual bool SetUp(const QString& /*device*/) const { return true; }

protected:
    static QString DeviceIn(const QList<TDeviceValue>& values, int comNumber);
};

// A fixed map, for tests and tools, with what is known of its devices.
class TStaticDeviceMap : public TDeviceMap {
public:
    explicit TStaticDeviceMap(QList<TDeviceValue> values = {}) : FValues(std::move(values)) {}
    QList<TDeviceValue> Values() const override { return FValues; }
    TPortIdentity IdentityOf(const QString& device) const override;
    void AddIdentity(const TPortIdentity& identity) { FIdentities.append(identity); }
    TLinkState LinkState(const QString& device, int fd) const override;
    QList<TNotProbed> NotProbed() const override { return NotProbedPorts; }
    TPortHolderRoots HolderRoots() const override { return Roots; }

    // The link of a Bluetooth port, asked once a tick while it comes up; up at once when unset.
    std::function<TLinkState(const QString& device)> Link;
    QList<TNotProbed> NotProbedPorts;
    TPortHolderRoots Roots;

private:
    QList<TDeviceValue> FValues;
    QList<TPortIdentity> FIdentities;
};

// The machine's serial ports as SerialDevices finds them, numbered by ComNumbersOf. Finding them
// takes milliseconds, so a port is opened by the last list of them made: a device gone since
// then simply fails to open. BlueZ is asked for its remotes' names once a list, when a
// Bluetooth port's identity is first wanted; the Wine prefix is read once a list too, when the
// first identity is.
class TSystemDeviceMap : public TDeviceMap {
public:
    explicit TSystemDeviceMap(TSystemRoots roots = {}) : FRoots(std::move(roots)) {}
    QList<TDeviceValue> Values() const override;
    QString DeviceOf(int comNumber) const override;
    TPortIdentity IdentityOf(const QString& device) const override;
    QList<TPortIdentity> IdentitiesOf(const QStringList& devices) const override;
    QStringList StableNamesOf(const QStringList& devices) const override;
    bool IsBluetooth(const QString& device) const override;
    TLinkState LinkState(const QString& device, int fd) const override;
    QList<TNotProbed> NotProbed() const override { return PortsNotProbed(FRoots); }
    std::optional<TListingFault> ListingProblem() const override {
        return SerialDevicesProblem(FRoots);
    }
    // The device links are read once a listing, as they change only as ports do.
    TPortHolderRoots HolderRoots() const override;
    // The device nodes' folder, and udev's database, where udev records a device once it has
    // run its rules for it (permissions, group, links).
    QStringList ChangingDirs() const override;
    bool SetUp(const QString& device) const override;

private:
    TSystemRoots FRoots;
    mutable std::optional<QList<TDeviceValue>> FLastValues;
    mutable std::optional<QHash<QString, QString>> FBluetoothNames;
    mutable std::optional<TWinePorts> FWinePorts;
    mutable std::optional<TDeviceLinks> FLinks;

    void AddBluetoothName(TPortIdentity& identity) const;
    void AddWinePort(TPortIdentity& identity) const;
};

// A stable COM number for a device name such as "ttyUSB0": the same device always gets the same
// number, whatever else is plugged in. docs/reference.md has the table.
int ComNumberOf(const QString& deviceName);

// The COM numbers of the named devices, in the same order: ComNumberOf's, except where two
// names share a number. The name that sorts first keeps it; the others, in name order, take the
// next numbers upward that no device of the list has by its own name.
QList<int> ComNumbersOf(const QStringList& deviceNames);
