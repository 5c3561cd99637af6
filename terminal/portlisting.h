#pragma once
// `orvinto --list`: the ports a search probes, in the window's order, with what is known of each
// and whether this program may use it. Listing opens no device.

#include <QHash>
#include <QString>
#include <optional>

#include "listedports.h"
#include "portholder.h"

class QTextStream;
class TApplication;
class TDeviceMap;

struct TPortState {
    enum class TKind { Free, Held, Inaccessible } Kind = TKind::Free;
    std::optional<TPortHolder> Holder;  // when held
    QString Reason;                     // when held or not accessible, for the user
};

// The state of `device`, its other processes taken from a FindOpenHolders pass that included it,
// its lock files looked for under `roots`.
TPortState PortStateOf(const QString& device, const QHash<QString, TPortHolder>& openHolders,
                       const TPortIdentity& identity, const TPortHolderRoots& roots);

// Prints every port, as lines (control characters escaped) or as one JSON document. Returns the
// exit status. Stops at once when `application` is ending, with the lines printed until then
// and no document.
int ListPorts(const TApplication& application, const TDeviceMap& map, QTextStream& out, bool json);
