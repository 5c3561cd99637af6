#pragma once
// `orvinto --list`: the ports a search probes, in the window's order, with what is known of each
// and whether this program may use it. Listing opens no device.

#include <QList>
#include <QString>
#include <optional>

#include "listedports.h"
#include "portholder.h"

class QTextStream;
class TApplication;
class TDeviceMap;
struct TPortIdentity;

struct TPortState {
    enum class TKind { Free, Held, Inaccessible } Kind = TKind::Free;
    std::optional<TPortHolder> Holder;  // when held
    QString Reason;                     // when held or not accessible, for the user
};

// The state of `device`, its other processes taken from a FindOpenHolders pass that included it.
TPortState PortStateOf(const QString& device, const QHash<QString, TPortHolder>& openHolders,
                       const TPortIdentity& identity);

// "held by minicom (PID 4242)", and what to do about a service known to take serial ports.
QString HeldReason(const TPortHolder& holder, const TPortIdentity& identity);

// Prints every port, as lines (control characters escaped) or as one JSON document. Returns the
// exit status. Stops at once when `application` is ending, with the lines printed until then
// and no document.
int ListPorts(const TApplication& application, const TDeviceMap& map, QTextStream& out, bool json);
