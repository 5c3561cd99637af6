/*
 * Lists the machine's serial devices, gives each a COM number and says what is known of each. A
 * fixed map serves given values and identities; the system map reads the real devices. The base
 * class turns values into name/data pairs and finds a COM number's device through ::DeviceIn. The
 * system map keeps its last listing, plus caches of BlueZ names, Wine ports and device links that
 * each call to Values clears, so each cache is refilled at most once per listing.
 */
#include "devicemap.h"

#include <QMap>
#include <QSet>
#include <algorithm>
#include <array>

#include "bluez.h"
#include "kernelfiles.h"
#include "paths.h"
#include "portidentity.h"
#include "serialmap.h"

QString TDeviceMap::DeviceOf(int comNumber) const {
    // Lists the values anew on every call; TSystemDeviceMap overrides this to reuse its last
    // listing.
    return DeviceIn(Values(), comNumber);
}

TPortIdentity TDeviceMap::IdentityOf(const QString& device) const {
    // Only the device path is filled in; every other field keeps its default.
    TPortIdentity identity;
    identity.Device = StdString(device);
    return identity;
}

QList<TPortIdentity> TDeviceMap::IdentitiesOf(const QStringList& devices) const {
    QList<TPortIdentity> identities;
    for (const QString& device : devices) identities.append(IdentityOf(device));
    return identities;
}

QStringList TDeviceMap::StableNamesOf(const QStringList& devices) const {
    QStringList names;
    for (const QString& device : devices) names.append(QtString(IdentityOf(device).StableName));
    return names;
}

bool TDeviceMap::IsBluetooth(const QString& device) const {
    return IdentityOf(device).IsBluetooth();
}

// A map that cannot watch a link takes it as up at once.
TLinkState TDeviceMap::LinkState(const QString& /*device*/, int /*fd*/) const {
    return TLinkState::Up;
}

// The pairs keep the values' order and are handed to ::DeviceIn, which picks comNumber's device
// from them.
QString TDeviceMap::DeviceIn(const QList<TDeviceValue>& values, int comNumber) {
    std::vector<TRegistryValue> registry;
    for (const TDeviceValue& value : values)
        registry.push_back({StdString(value.Name), StdString(value.Data)});
    return QtString(::DeviceIn(registry, comNumber));
}

TPortIdentity TStaticDeviceMap::IdentityOf(const QString& device) const {
    // The first identity added for a path wins; an unknown path gets the base class's bare
    // identity.
    for (const TPortIdentity& identity : FIdentities)
        if (identity.Device == StdString(device)) return identity;
    return TDeviceMap::IdentityOf(device);
}

TLinkState TStaticDeviceMap::LinkState(const QString& device, int fd) const {
    return Link ? Link(device) : TDeviceMap::LinkState(device, fd);
}

QList<TDeviceValue> TSystemDeviceMap::Values() const {
    const QStringList devices = SerialDevices(FRoots);
    QStringList names;
    // The name below the device root: "/dev/ttyUSB0" under "/dev" gives "ttyUSB0", as ComNumberOf
    // expects.
    for (const QString& device : devices) names.append(device.mid(FRoots.Dev.size() + 1));
    const QList<int> numbers = ComNumbersOf(names);
    QList<TDeviceValue> values;
    for (qsizetype i = 0; i < devices.size(); ++i)
        values.append({devices[i], QtString(ComName(numbers[i]))});
    // Kept for DeviceOf. The caches are dropped so that identities and holder lookups reread
    // BlueZ, the Wine ports and the links for this listing.
    FLastValues = values;
    FBluetoothNames.reset();
    FWinePorts.reset();
    FLinks.reset();
    return values;
}

TPortHolderRoots TSystemDeviceMap::HolderRoots() const {
    return {FRoots.LockDirs, FRoots.Proc, FRoots.Dev, [this](const QString& device) {
                // The lambda captures this, so the roots it is part of must not outlive the map.
                if (!FLinks) FLinks.emplace(FRoots.Dev);
                return FLinks->To(device);
            }};
}

QStringList TSystemDeviceMap::ChangingDirs() const {
    return {FRoots.Dev, FRoots.Udev, FRoots.Udev + QStringLiteral("/data")};
}

// udev writes a device's record, data/c<major>:<minor>, once its rules have run. Without udev
// (no database at all) nobody changes the node after the kernel made it; a tty whose number
// sysfs does not give cannot be looked up, and is taken as it is.
bool TSystemDeviceMap::SetUp(const QString& device) const {
    if (!PathExists(FRoots.Udev)) return true;
    const QString number = SysfsAttribute(TtyDirOf(device, FRoots), "dev");  // "188:0"
    if (number.isEmpty()) return true;
    return PathExists(FRoots.Udev + QStringLiteral("/data/c") + number);
}

QString TSystemDeviceMap::DeviceOf(int comNumber) const {
    // A COM number keeps naming the device it named at the last listing; only before any listing
    // is one made here.
    return DeviceIn(FLastValues ? *FLastValues : Values(), comNumber);
}

TPortIdentity TSystemDeviceMap::IdentityOf(const QString& device) const {
    TPortIdentity identity = PortIdentityOf(device, FRoots);
    AddBluetoothName(identity);
    AddWinePort(identity);
    return identity;
}

QList<TPortIdentity> TSystemDeviceMap::IdentitiesOf(const QStringList& devices) const {
    QList<TPortIdentity> identities = PortIdentitiesOf(devices, FRoots);
    for (TPortIdentity& identity : identities) {
        AddBluetoothName(identity);
        AddWinePort(identity);
    }
    return identities;
}

QStringList TSystemDeviceMap::StableNamesOf(const QStringList& devices) const {
    return ::StableNamesOf(devices, FRoots.Dev);
}

// BlueZ is asked once a listing, and only once a Bluetooth port is there.
void TSystemDeviceMap::AddBluetoothName(TPortIdentity& identity) const {
    if (!identity.IsBluetooth()) return;
    // A remote BlueZ does not know gets an empty name.
    if (!FBluetoothNames) FBluetoothNames = BluezDeviceNames(FRoots.SystemBus);
    identity.BluetoothName =
        StdString(FBluetoothNames->value(QString::fromStdString(identity.BluetoothAddress)));
}

void TSystemDeviceMap::AddWinePort(TPortIdentity& identity) const {
    if (!FWinePorts) FWinePorts = TWinePorts(FRoots);
    identity.WinePort = StdString(FWinePorts->NameOf(QtString(identity.Device)));
}

bool TSystemDeviceMap::IsBluetooth(const QString& device) const {
    // Decided from the tty's sysfs directory alone, without building a whole identity.
    return IsRfcommTty(TtyDirOf(device, FRoots));
}

TLinkState TSystemDeviceMap::LinkState(const QString& device, int fd) const {
    return RfcommLinkState(TtyDirOf(device, FRoots), fd);
}

namespace {

struct Family {
    const char* prefix;
    int firstCom;
};

// Each family owns a block of 100 numbers: unit n of the family is firstCom + n.
constexpr std::array kFamilies{
    Family{"ttyS", 1},      // on-board UARTs: ttyS0 is COM1, as it has always been
    Family{"ttyUSB", 101},  // USB serial adapters
    Family{"ttyACM", 201},  // USB modems and CDC devices
    Family{"rfcomm", 301},  // Bluetooth serial links
    Family{"ttyAMA", 401},  // ARM on-board UARTs
};
constexpr int kFamilySize = 100;
// Hashed names get numbers from here to kLastCom, above every family block; the last block,
// ttyAMA's, ends at 500.
constexpr int kFirstOtherCom = 1000;
constexpr int kLastCom = 65535;

}  // namespace

int ComNumberOf(const QString& deviceName) {
    // Strips the trailing digits: "ttyUSB12" leaves prefix "ttyUSB" and unit 12, giving 101 + 12 =
    // 113. "ttyS" has no digits, so isUnit is false; "ttyUSB100" has unit 100, outside the block.
    // Both are hashed.
    qsizetype digits = deviceName.size();
    while (digits > 0 && deviceName[digits - 1].isDigit()) --digits;
    bool isUnit = false;
    const int unit = deviceName.mid(digits).toInt(&isUnit);
    for (const Family& f : kFamilies)
        if (isUnit && unit < kFamilySize && deviceName.left(digits) == QLatin1String(f.prefix))
            return f.firstCom + unit;
    // Any other device: a number from its name (FNV-1a), stable across runs and machines.
    quint32 hash = 2166136261u;
    for (const char c : deviceName.toUtf8()) hash = (hash ^ quint8(c)) * 16777619u;
    // 64536 possible numbers, 1000 to 65535.
    return kFirstOtherCom + int(hash % quint32(kLastCom - kFirstOtherCom + 1));
}

QList<int> ComNumbersOf(const QStringList& deviceNames) {
    QMap<int, QStringList> byNumber;  // ordered, so that collisions are settled in one order
    for (const QString& name : deviceNames) byNumber[ComNumberOf(name)].append(name);
    // Every number some name gets by itself is reserved first, so a displaced name never takes
    // another device's own number.
    QSet<int> taken(byNumber.keyBegin(), byNumber.keyEnd());
    QHash<QString, int> numberOf;
    for (auto it = byNumber.begin(); it != byNumber.end(); ++it) {
        QStringList names = it.value();
        std::sort(names.begin(), names.end());
        // A name listed twice is one device and gets one number.
        names.erase(std::unique(names.begin(), names.end()), names.end());
        numberOf[names.front()] = it.key();
        int next = it.key();
        for (qsizetype i = 1; i < names.size(); ++i) {
            // Counts upward past taken numbers, wrapping from 65535 to 1000: two names hashing to
            // 65535 give the later name 1000 when that is free.
            do next = next == kLastCom ? kFirstOtherCom : next + 1;
            while (taken.contains(next));
            taken.insert(next);
            numberOf[names[i]] = next;
        }
    }
    QList<int> numbers;
    // Gives the numbers back in the callers' order, with duplicates sharing theirs.
    for (const QString& name : deviceNames) numbers.append(numberOf.value(name));
    return numbers;
}
