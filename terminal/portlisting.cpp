#include "portlisting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include "devicemap.h"
#include "portaccess.h"
#include "portlocks.h"

TPortState PortStateOf(const QString& device, const QHash<QString, TPortHolder>& openHolders) {
    using enum TPortState::TKind;
    if (const auto holder = FindPortHolder(device, openHolders))
        return {Held, holder, QStringLiteral("held by ") + DescribeHolder(*holder)};
    if (QString problem = AccessProblem(device); !problem.isEmpty())
        return {Inaccessible, std::nullopt, problem};
    if (QString problem = LockProblem(device); !problem.isEmpty())
        return {Inaccessible, std::nullopt, problem};
    return {};
}

namespace {

QString StateText(const TPortState& state) {
    switch (state.Kind) {
        case TPortState::TKind::Free:
            return QStringLiteral("free");
        case TPortState::TKind::Held:
            return state.Reason;
        case TPortState::TKind::Inaccessible:
            return QStringLiteral("not accessible: ") + state.Reason;
    }
    return {};
}

QString StateKey(TPortState::TKind kind) {
    switch (kind) {
        case TPortState::TKind::Free:
            return QStringLiteral("free");
        case TPortState::TKind::Held:
            return QStringLiteral("held");
        case TPortState::TKind::Inaccessible:
            return QStringLiteral("inaccessible");
    }
    return {};
}

void PrintPort(QTextStream& out, const TListedPort& port, const TPortIdentity& identity,
               const TPortState& state) {
    out << port.Name << ' ' << port.Device << ": " << StateText(state) << '\n';
    const auto detail = [&out](const char* label, const QString& value) {
        if (!value.isEmpty()) out << "    " << label << ": " << value << '\n';
    };
    detail("stable name", identity.StableName);
    detail("description", identity.Description);
    detail("manufacturer", identity.Manufacturer);
    detail("VID:PID", identity.VidPid);
    detail("serial number", identity.SerialNumber);
}

QJsonObject PortObject(const TListedPort& port, const TPortIdentity& identity,
                       const TPortState& state) {
    const TPortHolder holder = state.Holder.value_or(TPortHolder{});
    return {
        {"port", port.Name},
        {"device", port.Device},
        {"stableName", identity.StableName},
        {"description", identity.Description},
        {"manufacturer", identity.Manufacturer},
        {"vidPid", identity.VidPid},
        {"serialNumber", identity.SerialNumber},
        {"state", StateKey(state.Kind)},
        {"reason", state.Reason},
        {"holderPid", holder.Pid > 0 ? QJsonValue(holder.Pid) : QJsonValue()},
        {"holderProgram", holder.Program.isEmpty() ? QJsonValue() : QJsonValue(holder.Program)},
    };
}

}  // namespace

int ListPorts(const TDeviceMap& map, QTextStream& out, bool json) {
    QJsonArray ports;
    const QList<TListedPort> listed = ListedPorts(map);
    // One look through the processes for every port, as a search of them all makes.
    QStringList devices;
    for (const TListedPort& port : listed) devices.append(port.Device);
    const QHash<QString, TPortHolder> openHolders = FindOpenHolders(devices);
    for (const TListedPort& port : listed) {
        const TPortIdentity identity = map.IdentityOf(port.Device);
        const TPortState state = PortStateOf(port.Device, openHolders);
        if (json)
            ports.append(PortObject(port, identity, state));
        else
            PrintPort(out, port, identity, state);
    }
    if (json)
        out << QJsonDocument(QJsonObject{{"ports", ports}}).toJson();
    else if (listed.isEmpty())
        out << "No serial ports found.\n";
    out.flush();
    return 0;
}
