#pragma once
// The COM names that Wine gives the machine's serial ports, for the Windows programs a user runs
// under it: read from the user's Wine prefix and /dev, without starting Wine and without writing
// anything into the prefix.
//
// Wine numbers the ports afresh each time it starts in a prefix: first the values of
// HKLM\Software\Wine\Ports in its system.reg ("COM5" = a Unix path), then /dev/ttyS0, 1, …,
// /dev/ttyUSB0, … and /dev/ttyACM0, …, each family up to its first missing number, into the COM
// numbers the registry left free, lowest first. It writes the result as the symbolic links
// dosdevices/com<n>, replacing only the links of the numbers it gives; any other link is left
// as it was and still names its port.
//
// So the names shown are those of Wine's next start, which is when a Windows program started
// now would see them: the registry and the families, computed from /dev as it is now. The links
// in dosdevices say only how things stood at Wine's last start, before a device was plugged in
// or out, and are believed only for the numbers the next start will not give, which it keeps.
// (A Wine already running in the prefix goes on with its last start's links until it ends: a
// device plugged in since has no number there yet.) A prefix without a system.reg that Wine could
// read gives no names at all.

#include <QHash>
#include <QMap>
#include <QString>
#include <functional>

#include "systemports.h"
#include "wineregistry.h"

// A COM port of Wine's: the Unix path it is linked to, and whether a registry value chose it.
struct TWineComPort {
    QString Path;
    bool Chosen = false;
};

// Wine's numbering as its next start makes it, by COM number. `registry` are the values of
// HKLM\Software\Wine\Ports; `exists` says whether a device of the families, such as
// "/dev/ttyUSB0", is there.
QMap<int, TWineComPort> WineComPorts(const QList<TWineRegString>& registry,
                                     const std::function<bool(const QString&)>& exists);

// The COM names that the Wine prefix roots.WinePrefix gives the ports under roots.Dev. A port
// Wine knows by two numbers (a registry value, and its place in its family) is named by the
// registry's, which is the one the user chose. Its system.reg is read only if it is a regular
// file: a device or FIFO it leads to is never opened.
class TWinePorts {
public:
    explicit TWinePorts(const TSystemRoots& roots);
    // "COM33" for `device`, a path under roots.Dev; empty when Wine gives it no number.
    QString NameOf(const QString& device) const;

private:
    QHash<QString, QString> FNames;  // by the device's canonical path
};

// The Wine prefix of the user who runs this program: $WINEPREFIX, else ~/.wine, as Wine itself
// chooses; empty when neither can be told.
QString UsersWinePrefix();
