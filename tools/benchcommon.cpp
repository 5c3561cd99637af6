/*
 * Parses port counts, builds the simulated ports and their devices for the benchmarks, and formats
 * figures.
 */
#include "benchcommon.h"

#include "descriptors.h"

std::optional<int> PortCountOf(const QString& argument) {
    bool isNumber = false;
    const int count = argument.toInt(&isNumber);
    // Text that is not a whole number gives nothing, as does any count outside 1 to kMaxPorts; "0"
    // or "2001" are both refused.
    if (!isNumber || count < 1 || count > kMaxPorts) return std::nullopt;
    return count;
}

TSimulatedPorts::TSimulatedPorts(int count) {
    RaiseDescriptorLimit();
    for (int n = 1; n <= count; ++n) {
        auto& port = Ports.emplace_back(std::make_unique<TVirtualPort>());
        // Only the last port (n == count) gets kToolRate; with count 3, the devices on ports 1 and
        // 2 get an empty rate list.
        const QList<int> rates = n == count ? QList<int>{kToolRate} : QList<int>{};
        Devices.push_back(std::make_unique<TScanTool>(*port, rates));
    }
}

QString Decimal(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}
