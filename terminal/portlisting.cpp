/*
 * Lists the ports a search would probe, as text lines or one JSON document, without opening any of
 * them. ListPorts collects the listed ports, then makes a single pass for their open holders and a
 * single pass for their identities, and for each port asks PortStateOf. PortStateOf turns
 * DiagnosePort's refusal into Free, Held or Inaccessible with a reason for the user. Each port
 * then goes to PrintPort or PortObject, and the ports the map set aside follow. `listed`,
 * `devices` and `identities` are read by the same index, so they must keep the same order.
 */
#include "portlisting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include "application.h"
#include "devicemap.h"
#include "paths.h"
#include "portclaim.h"
#include "portmap.h"
#include "portwords.h"
#include "terminaltext.h"

TPortState PortStateOf(const QString& device, const QHash<QString, TPortHolder>& openHolders,
                       const TPortIdentity& identity, const TPortHolderRoots& roots) {
    using enum TPortState::TKind;
    // Answers from the holders already found, so diagnosing a port makes no look of its own
    // through the processes.
    const THolderLookup findHolder = [&openHolders](const QString& d) {
        const auto holder = openHolders.constFind(d);
        return holder != openHolders.cend() ? std::optional(*holder) : std::nullopt;
    };
    const std::optional<TRefusalReason> refusal = DiagnosePort(device, roots, findHolder);
    // No refusal gives the default state: Free, with no holder and an empty reason.
    if (!refusal) return {};
    const QString reason = QtString(RefusalText({StdString(device), *refusal}, identity));
    // Only a THeld refusal names a holder; every other refusal counts as Inaccessible.
    if (const auto* held = std::get_if<THeld>(&*refusal)) return {Held, held->Holder, reason};
    return {Inaccessible, std::nullopt, reason};
}

namespace {

// A held port's reason is shown as it stands; an inaccessible one is prefixed so it reads as a
// refusal.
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

// Fixed words for the JSON "state" field, kept apart from the text shown to users.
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
    out << TerminalText(QtString(port.Name + ' ' + port.Device) + QStringLiteral(": ") +
                        StateText(state))
        << '\n';
    // Skips empty fields, so a port with no known manufacturer prints no "manufacturer" line.
    const auto detail = [&out](const char* label, const String& value) {
        if (!value.empty()) out << "    " << label << ": " << TerminalText(QtString(value)) << '\n';
    };
    detail("stable name", identity.StableName);
    detail("description", identity.Description);
    detail("manufacturer", identity.Manufacturer);
    detail("VID:PID", identity.VidPid);
    detail("serial number", identity.SerialNumber);
    // The remote's description is printed only for a Bluetooth identity.
    if (identity.IsBluetooth()) detail("Bluetooth", DescribeRemote(identity));
    detail("Wine", identity.WinePort);
}

QJsonObject PortObject(const TListedPort& port, const TPortIdentity& identity,
                       const TPortState& state) {
    // A port that is not held gets a default holder. Its pid, unless positive, and its empty
    // program both become JSON null rather than 0 or "".
    const TPortHolder holder = state.Holder.value_or(TPortHolder{});
    return {
        {"port", QtString(port.Name)},
        {"device", QtString(port.Device)},
        {"stableName", QtString(identity.StableName)},
        {"description", QtString(identity.Description)},
        {"manufacturer", QtString(identity.Manufacturer)},
        {"vidPid", QtString(identity.VidPid)},
        {"serialNumber", QtString(identity.SerialNumber)},
        {"state", StateKey(state.Kind)},
        {"reason", state.Reason},
        {"holderPid", holder.Pid > 0 ? QJsonValue(qint64(holder.Pid)) : QJsonValue()},
        {"holderProgram",
         holder.Program.empty() ? QJsonValue() : QJsonValue(QtString(holder.Program))},
        {"bluetoothAddress", QtString(identity.BluetoothAddress)},
        {"bluetoothChannel",
         identity.BluetoothChannel > 0 ? QJsonValue(identity.BluetoothChannel) : QJsonValue()},
        {"bluetoothName", QtString(identity.BluetoothName)},
        {"winePort", QtString(identity.WinePort)},
    };
}

QJsonObject NotProbedObject(const TNotProbed& port) {
    return {
        {"device", QtString(port.Device)},
        {"vidPid", QtString(port.VidPid)},
        {"description", QtString(port.Description)},
        {"reason", QtString(NotProbedReason(port))},
    };
}

}  // namespace

int ListPorts(const TApplication& application, const TDeviceMap& map, QTextStream& out, bool json) {
    QJsonArray ports;
    // The same ports, in the same order, as a search would probe.
    const std::vector<TListedPort> listed = ListedPorts(TLinuxPortMap(map));
    // One look through the processes, and at the ports' stable names, for every port.
    QStringList devices;
    for (const TListedPort& port : listed) devices.append(QtString(port.Device));
    const TPortHolderRoots roots = map.HolderRoots();
    const QHash<QString, TPortHolder> openHolders = FindOpenHolders(devices, roots.Proc);
    const QList<TPortIdentity> identities = map.IdentitiesOf(devices);
    for (std::size_t i = 0; i < listed.size(); ++i) {
        // Asked to end: what is printed stays, and nothing more is.
        if (application.Terminated()) {
            out.flush();
            return 1;
        }
        const TPortState state =
            PortStateOf(devices[qsizetype(i)], openHolders, identities[qsizetype(i)], roots);
        if (json)
            ports.append(PortObject(listed[i], identities[qsizetype(i)], state));
        else
            PrintPort(out, listed[i], identities[qsizetype(i)], state);
    }
    const QList<TNotProbed> leftAside = map.NotProbed();
    // A machine whose only serial port is its console has a port, just none to search.
    if (!json && listed.empty())
        out << (leftAside.isEmpty() ? "No serial ports found.\n" : "No serial port to search.\n");
    QJsonArray notProbed;
    for (const TNotProbed& port : leftAside) {
        if (json)
            notProbed.append(NotProbedObject(port));
        else
            out << TerminalText(QtString(LeftAsideLine(port))) << '\n';
    }
    // The whole document is written once, after every port has been looked at.
    if (json)
        out << QJsonDocument(QJsonObject{{"ports", ports}, {"notProbed", notProbed}}).toJson();
    out.flush();
    return 0;
}
