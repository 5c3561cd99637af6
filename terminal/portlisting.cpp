#include "portlisting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include "application.h"
#include "devicemap.h"
#include "portaccess.h"
#include "portlocks.h"
#include "terminaltext.h"

TPortState PortStateOf(const QString& device, const QHash<QString, TPortHolder>& openHolders,
                       const TPortIdentity& identity) {
    using enum TPortState::TKind;
    if (const auto holder = FindPortHolder(device, openHolders))
        return {Held, holder, HeldReason(*holder, identity)};
    if (QString problem = AccessProblem(device); !problem.isEmpty())
        return {Inaccessible, std::nullopt, problem};
    if (QString problem = LockProblem(device); !problem.isEmpty())
        return {Inaccessible, std::nullopt, problem};
    return {};
}

QString HeldReason(const TPortHolder& holder, const TPortIdentity& identity) {
    const QString remedy = HolderRemedy(holder, identity);
    return QStringLiteral("held by ") + DescribeHolder(holder) +
           (remedy.isEmpty() ? QString() : QStringLiteral(": ") + remedy);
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
    out << TerminalText(port.Name + u' ' + port.Device + QStringLiteral(": ") + StateText(state))
        << '\n';
    const auto detail = [&out](const char* label, const QString& value) {
        if (!value.isEmpty()) out << "    " << label << ": " << TerminalText(value) << '\n';
    };
    detail("stable name", identity.StableName);
    detail("description", identity.Description);
    detail("manufacturer", identity.Manufacturer);
    detail("VID:PID", identity.VidPid);
    detail("serial number", identity.SerialNumber);
    if (identity.IsBluetooth()) detail("Bluetooth", DescribeRemote(identity));
}

// "/dev/ttyS0: not probed: the kernel's console, …"
void PrintNotProbed(QTextStream& out, const TNotProbed& port) {
    const QString what = port.Device.isEmpty() ? QStringLiteral("USB ") + port.VidPid : port.Device;
    out << TerminalText(what + QStringLiteral(": not probed: ") + port.Reason) << '\n';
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
        {"bluetoothAddress", identity.BluetoothAddress},
        {"bluetoothChannel",
         identity.BluetoothChannel > 0 ? QJsonValue(identity.BluetoothChannel) : QJsonValue()},
        {"bluetoothName", identity.BluetoothName},
    };
}

QJsonObject NotProbedObject(const TNotProbed& port) {
    return {
        {"device", port.Device},
        {"vidPid", port.VidPid},
        {"description", port.Description},
        {"reason", port.Reason},
    };
}

}  // namespace

int ListPorts(const TApplication& application, const TDeviceMap& map, QTextStream& out, bool json) {
    QJsonArray ports;
    const QList<TListedPort> listed = ListedPorts(map);
    // One look through the processes, and at the ports' stable names, for every port.
    QStringList devices;
    for (const TListedPort& port : listed) devices.append(port.Device);
    const QHash<QString, TPortHolder> openHolders = FindOpenHolders(devices);
    const QList<TPortIdentity> identities = map.IdentitiesOf(devices);
    for (qsizetype i = 0; i < listed.size(); ++i) {
        // Asked to end: what is printed stays, and nothing more is.
        if (application.Terminated()) {
            out.flush();
            return 1;
        }
        const TPortState state = PortStateOf(listed[i].Device, openHolders, identities[i]);
        if (json)
            ports.append(PortObject(listed[i], identities[i], state));
        else
            PrintPort(out, listed[i], identities[i], state);
    }
    if (!json && listed.isEmpty()) out << "No serial ports found.\n";
    QJsonArray notProbed;
    for (const TNotProbed& port : map.NotProbed()) {
        if (json)
            notProbed.append(NotProbedObject(port));
        else
            PrintNotProbed(out, port);
    }
    if (json)
        out << QJsonDocument(QJsonObject{{"ports", ports}, {"notProbed", notProbed}}).toJson();
    out.flush();
    return 0;
}
