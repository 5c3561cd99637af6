#pragma once
// The probe that both searches make of a port: the rates of its two passes, what it sends, how
// long it waits, and the reply the detector watches for.

#include "apddatapacket.h"

inline constexpr int kFirstPassBaud = 38400;
inline constexpr int kSecondPassBaud = 9600;
inline constexpr int kPassBauds[] = {kFirstPassBaud, kSecondPassBaud};

inline constexpr char kWakeUp[] = "\r";
inline constexpr char kProbeCommand[] = "AT@1\r";
// Ticks: after the wake-up, after the command, and before the verdict.
inline constexpr int kFirstWait = 5;
inline constexpr int kSecondWait = 5;
inline constexpr int kThirdWait = 10;

// The scan tool's identification, somewhere in its reply, in any letter case.
inline constexpr char kIdentification[] = "MARLOVENTICS";

// Sets `detector` to raise `onPacket` for each identification `port` receives. Its other
// settings keep their defaults: the packet's size and time-out take part only in packets that
// collect data after their start, which this one does not.
void WatchForScanTool(TApdDataPacket& detector, TApdComPort* port,
                      TApdDataPacket::TPacketNotifyEvent onPacket);
