#include "probe.h"

void WatchForScanTool(TApdDataPacket& detector, TApdComPort* port,
                      TApdDataPacket::TPacketNotifyEvent onPacket) {
    detector.SetComPort(port);
    detector.Enabled = true;
    detector.StartString = kIdentification;
    detector.PacketSize = 0;
    detector.TimeOut = 1;
    detector.OnPacket = std::move(onPacket);
}
