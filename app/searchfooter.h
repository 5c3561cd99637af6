#pragma once
// The footer line under the log: what Start does, what a search is doing while it runs, and once
// it ends, where the scan tool answered; or, when it did not, why the search stopped at a port or
// what kept it from one, with what the user can do about it; when it found no port or none
// answered, what to try. Between searches, the ports that are plugged in, and those of them that
// another program holds until it lets go. It does not scroll
// away, and wraps onto more lines when it must. Outcomes are announced to assistive technology.

#include <cstdint>
#include <vector>

#include "portfacts.h"
#include "serialmap.h"
#include "sysutils.h"

class TApdComPort;
class TLabel;

class TSearchFooter {
public:
    // Learns from `port` why an open of it failed, and how a Bluetooth link comes up.
    TSearchFooter(TLabel& label, const TSerialPortMap& map, TApdComPort& port);

    void Started();
    void Looking(const String& port, std::int32_t baud);
    void Found(const String& port, std::int32_t baud);
    // `completed` is false when the search stopped on a failure.
    void Ended(bool completed);
    // Between searches: "COM101 (/dev/ttyUSB0) was plugged in: press Start."
    void Appeared(const std::vector<TRegistryValue>& ports);
    // Between searches, ports plugged in that may not be used yet, each told as appeared once it
    // may: "COM101 (/dev/ttyUSB0) was plugged in, but ModemManager (PID 812) holds it: Orvinto
    // says when it is free."
    void AppearedRefused(const std::vector<TRefusedPort>& ports);

private:
    struct TAnswer {
        String Port;  // its number, "3"
        std::vector<int> Bauds;
    };
    TLabel& FLabel;
    const TSerialPortMap& FMap;
    bool FLooked = false;
    String FLookingAt;  // "COM101"
    String FLooking;    // what the footer said while looking on it
    String FRefusal;    // why the port looked at could not be opened, and the remedy
    std::vector<String> FNotes;  // what kept the search from a port, with the remedy
    std::vector<TAnswer> FAnswers;
    std::vector<TRefusedPort> FWaiting;  // plugged in, and not yet free

    bool KnowsDevice(const String& port) const;
    void Refused(const TPortRefusal& refusal);
    void Link(const String& device, TLinkState state);
    String Outcome(bool completed) const;
    String Where(const TAnswer& answer) const;
    void Note(const String& note);
    void Plugged(const String& news);
    void Show(const String& text);
};
