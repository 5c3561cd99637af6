#pragma once
// The data packet detector: watches the bytes a serial port receives for a start string and
// raises an event for each occurrence. Armed afresh at each open and disarmed at close, so
// nothing from one connection reaches the next.

#include <array>
#include <cstddef>
#include <functional>
#include <string_view>

#include "classes.h"
#include "sysutils.h"

class TApdComPort;

enum class TPacketStartCond { scString };
enum TPacketEndCondition : unsigned { ecString = 1, ecPacketSize = 2 };
using TPacketEndSet = unsigned;

class TApdDataPacket : public TComponent {
public:
    using TPacketNotifyEvent = std::function<void(TObject* Sender, const void* Data, int Size)>;

    explicit TApdDataPacket(TComponent* AOwner);

    // The port whose received bytes it watches; set once.
    void SetComPort(TApdComPort* port);

    // Packets here are start strings with no end condition: a packet is complete at the last
    // byte of its start string. The end settings and the time-out take part only in packets
    // that collect data after their start, which none here does.
    bool Enabled = true;
    TPacketStartCond StartCond = TPacketStartCond::scString;
    String StartString;
    TPacketEndSet EndCond = 0;
    String EndString;
    bool IgnoreCase = true;  // ASCII letters only; every other byte compares exactly
    bool IncludeStrings = true;
    bool AutoEnable = true;  // re-armed after each packet; otherwise Enabled turns false
    int PacketSize = 0;
    int TimeOut = 2184;  // ticks
    TPacketNotifyEvent OnPacket;

    // Driven by the port; public so that benchmarks and fuzzers can feed a detector directly.
    void PortOpened();
    void PortClosing();
    void PortData(std::string_view data);

private:
    TApdComPort* FComPort = nullptr;
    bool FArmed = false;
    String FPattern;                       // the start string, case-folded when IgnoreCase
    std::array<std::size_t, 256> FSkip{};  // Horspool shifts for FPattern
    String FPartial;                       // a match in progress at the end of the last read

    void Arm();
    unsigned char Fold(char c) const;
    bool MatchesPrefix(std::string_view bytes) const;
    std::size_t Find(std::string_view data, std::size_t from) const;
    void KeepPartial(std::string_view tail);
    void Packet(std::string_view occurrence);
};
