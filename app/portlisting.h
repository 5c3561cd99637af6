#pragma once
// The ports a search probes, as the window lists them, and `orvinto --list`: what is known of
// each and whether this program may use it. Listing opens no device.

#include <QList>
#include <QString>
#include <optional>

#include "portholder.h"

class QTextStream;
class TDeviceMap;

struct TListedPort {
    QString Name;  // COM3
    QString Device;
};

// The device map's ports in the window's order, ascending by COM number. Raises EConvertError
// for a port name that is not "COM" and a number, as the window does.
QList<TListedPort> ListedPorts(const TDeviceMap& map);

struct TPortState {
    enum class TKind { Free, Held, Inaccessible } Kind = TKind::Free;
    std::optional<TPortHolder> Holder;  // when held
    QString Reason;                     // when held or not accessible, for the user
};

// The state of `device`, its other processes taken from a FindOpenHolders pass that included it.
TPortState PortStateOf(const QString& device, const QHash<QString, TPortHolder>& openHolders);

// Prints every port, as lines or as one JSON document. Returns the exit status.
int ListPorts(const TDeviceMap& map, QTextStream& out, bool json);
