/*
 * Builds the footer's text from two sources of events. The main form calls Started, Looking, Found
 * and Ended around each search, and the port's OnRefused and OnLink events arrive in between.
 * Refused reads FLookingAt, so it names the right port only after Looking for that port. Between
 * searches the port watch calls Appeared and AppearedRefused, which keep FWaiting. Every message
 * goes through Show, which only sets the caption; Ended and Plugged also announce it.
 */
#include "searchfooter.h"

#include <algorithm>

#include "apdcomport.h"
#include "application.h"
#include "controls.h"
#include "listedports.h"
#include "serialmap.h"
#include "portwords.h"

namespace {

String Joined(const std::vector<String>& parts, const String& separator) {
    String text;
    // The separator goes in only once the text is non-empty, so {"", "a", "b"} joined with "; "
    // gives "a; b".
    for (const String& part : parts) text += (text.empty() ? "" : separator) + part;
    return text;
}

}  // namespace

TSearchFooter::TSearchFooter(TLabel& label, const TSerialPortMap& map, TApdComPort& port)
    : FLabel(label), FMap(map) {
    label.SetWordWrap(true);
    Show("Start probes every free serial port for the scan tool.");
    port.OnRefused.Add([this](const TPortRefusal& refusal) { Refused(refusal); });
    port.OnLink.Add([this](const String& device, TLinkState state) { Link(device, state); });
}

// FLookingAt and FLooking keep their old text until the next Looking.
void TSearchFooter::Started() {
    FLooked = false;
    FWaiting.clear();
    FRefusal.clear();
    FNotes.clear();
    FAnswers.clear();
    FLabel.SetHint({});
    Show("Listing the serial ports…");
}

void TSearchFooter::Looking(const String& port, std::int32_t baud) {
    // Once the log names ports, a hint at what it can tell about them: where the map knows
    // their devices (Windows names none but the port's own).
    if (!FLooked && KnowsDevice(port))
        FLabel.SetHint("Rest the pointer on a COM port in the log to see its device.");
    // Set after the check, so only the first port a run probes decides whether the hint appears.
    FLooked = true;
    FLookingAt = "COM" + port;
    FLooking = "Looking on " + FLookingAt + " " + AtBaud({baud}) + "…";
    Show(FLooking);
}

bool TSearchFooter::KnowsDevice(const String& port) const {
    try {
        return !FMap.DeviceOf(StrToInt(port)).empty();
    } catch (const EConvertError&) {
        return false;  // the probe itself reports it
    }
}

// A port that answers at both rates is listed once: 38400 and then 9600 gives Bauds {38400, 9600},
// and a repeated rate is dropped.
void TSearchFooter::Found(const String& port, std::int32_t baud) {
    const auto known = std::find_if(FAnswers.begin(), FAnswers.end(),
                                    [&](const TAnswer& a) { return a.Port == port; });
    if (known == FAnswers.end())
        FAnswers.push_back({port, {baud}});
    else if (std::find(known->Bauds.begin(), known->Bauds.end(), baud) == known->Bauds.end())
        known->Bauds.push_back(baud);
}

// A program known to take ports has a remedy of its own; any other is to be closed. A port that
// is missing does not stop the search, so it is said with the outcome.
void TSearchFooter::Refused(const TPortRefusal& refusal) {
    if (std::holds_alternative<TMissingDevice>(refusal.Reason)) {
        Note(PortOnDevice(FLookingAt, refusal.Device) + " was missing when Orvinto tried it: " +
             MissingRemedy(FMap.Machine()) + '.');
    } else if (const auto* held = std::get_if<THeld>(&refusal.Reason)) {
        String remedy = HolderRemedy(held->Holder, FMap.IdentityOf(refusal.Device));
        if (remedy.empty()) remedy = "close it, then press Start again.";
        // Each refusal replaces the one before it, so the outcome reports only the last port that
        // was refused.
        FRefusal = FLookingAt + " is in use by " + DescribeHolder(held->Holder) + ": " + remedy;
    } else {
        FRefusal = FLookingAt + ": " + ErrorBoxText(RefusalText(refusal));
    }
}

void TSearchFooter::Link(const String& device, TLinkState state) {
    const TPortIdentity identity = FMap.IdentityOf(device);
    switch (state) {
        case TLinkState::Connecting:
            Show("Connecting to " + RemoteName(identity) + "…");
            break;
        case TLinkState::Up:
            Show(FLooking);
            break;
        case TLinkState::Failed: {
            // Note drops a reason it already holds, so two failures with the same text give one
            // note.
            const String reason = NotConnectedReason(identity) + '.';
            Note(reason);
            Show(reason);
            break;
        }
    }
}

void TSearchFooter::Ended(bool completed) {
    for (const TNotProbed& port : FMap.NotProbed())
        if (port.Kind == TNotProbed::TKind::TakenByBrltty) Note(NotProbedReason(port));
    Show(Outcome(completed));
    // Progress changes quietly; the outcome is worth interrupting for.
    FLabel.Announce();
}

String TSearchFooter::Outcome(bool completed) const {
    std::vector<String> said;
    // Answers outrank everything else: once any are found, notes and advice are left out. A
    // refusal is added only when the run did not complete, as in "Scan tool found on COM3 … at
    // 38400 baud. COM5 is in use by …".
    if (!FAnswers.empty()) {
        std::vector<String> places;
        for (const TAnswer& answer : FAnswers) places.push_back(Where(answer));
        said.push_back("Scan tool found on " + Joined(places, "; ") + '.');
    }
    if (!completed && !FRefusal.empty()) said.push_back(FRefusal);
    if (!said.empty()) return Joined(said, " ");
    if (!completed) return "The search stopped before its end.";
    const String notes = FNotes.empty() ? String() : ' ' + Joined(FNotes, " ");
    const String advice = ' ' + NotFoundAdvice(FMap.Machine(), FLooked);
    // FLooked tells a run that probed no port from one in which none answered, and NotFoundAdvice
    // is given it too.
    if (!FLooked) return "No COM ports to search." + notes + advice;
    return "No scan tool answered on any port." + notes + advice;
}

void TSearchFooter::Appeared(const std::vector<TRegistryValue>& ports) {
    if (ports.empty()) return;
    std::vector<String> names;
    for (const TRegistryValue& port : ports) {
        names.push_back(PortOnDevice(port.Data, port.Name));
        // A port that now appears as usable stops waiting, so Plugged no longer repeats it.
        std::erase_if(FWaiting, [&](const TRefusedPort& w) { return w.Port.Name == port.Name; });
    }
    Plugged(Enumeration(names) + (names.size() == 1 ? " was" : " were") +
            " plugged in: press Start.");
}

void TSearchFooter::AppearedRefused(const std::vector<TRefusedPort>& ports) {
    if (ports.empty()) return;
    for (const TRefusedPort& port : ports) {
        std::erase_if(FWaiting,
                      [&](const TRefusedPort& w) { return w.Port.Name == port.Port.Name; });
        // Any older entry for the same name is removed first, so each port is listed once, with
        // its newest reason, at the end.
        FWaiting.push_back(port);
    }
    Plugged({});
}

// The news, then each port plugged in that is not free yet, while it is still there: a user who
// reads only the last line of news still learns which ports wait, and for whom.
void TSearchFooter::Plugged(const String& news) {
    // Waiting ports that are missing from the map's current values were unplugged, and they are
    // dropped before anything is said.
    if (!FWaiting.empty()) {
        const std::vector<TRegistryValue> present = FMap.Values();
        std::erase_if(FWaiting, [&](const TRefusedPort& w) {
            return std::none_of(present.begin(), present.end(), [&](const TRegistryValue& value) {
                return value.Name == w.Port.Name;
            });
        });
    }
    std::vector<String> said;
    if (!news.empty()) said.push_back(news);
    for (const TRefusedPort& waiting : FWaiting) {
        const String port = PortOnDevice(waiting.Port.Data, waiting.Port.Name);
        if (const auto* held = std::get_if<THeld>(&waiting.Reason))
            said.push_back(port + " was plugged in, but " + DescribeHolder(held->Holder) +
                           " holds it: Orvinto says when it is free.");
        else
            said.push_back(port + " was plugged in. " +
                           ErrorBoxText(RefusalText({waiting.Port.Name, waiting.Reason})) +
                           " Orvinto says when it can be used.");
    }
    Show(Joined(said, " "));
    FLabel.Announce();
}

void TSearchFooter::Note(const String& note) {
    if (std::find(FNotes.begin(), FNotes.end(), note) == FNotes.end()) FNotes.push_back(note);
}

// "COM3 (/dev/ttyUSB0, /dev/serial/by-id/...) at 38400 and 9600 baud"
String TSearchFooter::Where(const TAnswer& answer) const {
    const String device = FMap.DeviceOf(StrToInt(answer.Port));
    // With no known device the stable name is empty too, and PortOnDevice gets only the COM name.
    const String stableName = device.empty() ? String() : FMap.IdentityOf(device).StableName;
    return PortOnDevice("COM" + answer.Port, device, stableName) + ' ' + AtBaud(answer.Bauds);
}

void TSearchFooter::Show(const String& text) {
    FLabel.SetCaption(text);
}
