/*
 * Arms a packet detector on a port so that each arrival of the scan tool's identification raises
 * the given handler.
 */
#include "probe.h"

void WatchForScanTool(TApdDataPacket& detector, TApdComPort* port,
                      TApdDataPacket::TPacketNotifyEvent onPacket) {
    detector.SetComPort(port);
    detector.Enabled = true;
    detector.StartString = kIdentification;
    detector.OnPacket = std::move(onPacket);
}
