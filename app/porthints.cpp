/*
 * Keeps, for each device, what the port's refusals and link changes last said, and turns a log
 * line into a hover hint. The constructor subscribes to the port's OnRefused and OnLink events,
 * which fill FHolders, FMissing and FNotConnected. HintFor then finds the COM number on the line,
 * maps it to a device, and joins that device's identity lines with whatever those three records
 * hold, one line each.
 */
#include "porthints.h"

#include <cctype>

#include "apdcomport.h"
#include "serialmap.h"
#include "portwords.h"

namespace {

// The number after the first "COM" followed by digits on `line`, or 0.
int ComNumberOn(const String& line) {
    // A "COM" with no digits after it is skipped and the search goes on from the next character,
    // so "COMx COM12" gives 12.
    for (auto at = line.find("COM"); at != String::npos; at = line.find("COM", at + 1)) {
        std::size_t end = at + 3;
        while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
        if (end == at + 3) continue;
        try {
            return StrToInt(line.substr(at + 3, end - at - 3));
        } catch (const EConvertError&) {
            return 0;  // more digits than a number holds
        }
    }
    return 0;
}

}  // namespace

TPortHints::TPortHints(const TSerialPortMap& map, TApdComPort& port) : FMap(map) {
    port.OnRefused.Add([this](const TPortRefusal& refusal) {
        // Only held and missing refusals are kept; a newer holder replaces an older one for the
        // same device.
        if (const auto* held = std::get_if<THeld>(&refusal.Reason))
            FHolders[refusal.Device] = held->Holder;
        else if (std::holds_alternative<TMissingDevice>(refusal.Reason))
            FMissing.insert(refusal.Device);
    });
    // Any state but Failed, Connecting included, clears an earlier failure, so the hint speaks
    // only of the latest attempt.
    port.OnLink.Add([this](const String& device, TLinkState state) {
        if (state == TLinkState::Failed)
            FNotConnected.insert(device);
        else
            FNotConnected.erase(device);
    });
}

String TPortHints::HintFor(const String& line) const {
    const int number = ComNumberOn(line);
    const String device = number > 0 ? FMap.DeviceOf(number) : String();
    if (device.empty()) return {};
    const TPortIdentity identity = FMap.IdentityOf(device);
    std::vector<String> lines = DescribeIdentity(identity);
    if (const auto holder = FHolders.find(device); holder != FHolders.end()) {
        lines.push_back("held by " + DescribeHolder(holder->second) + " when last tried");
        if (const String remedy = HolderRemedy(holder->second, identity); !remedy.empty())
            lines.push_back(remedy);
    }
    if (FMissing.contains(device))
        lines.push_back("missing when last tried: " + MissingRemedy(FMap.Machine()));
    if (FNotConnected.contains(device))
        lines.push_back("did not connect when last tried: " + NotConnectedRemedy());
    String hint;
    for (const String& l : lines) hint += (hint.empty() ? "" : "\n") + l;
    return hint;
}
