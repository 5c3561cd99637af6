#pragma once
// What the benchmarks and the simulated devices share: how many ports they take, the simulated
// devices themselves, and how figures are printed.

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "scantool.h"
#include "virtualport.h"

inline constexpr int kDefaultPorts = 8;
// Each port takes three descriptors where its device runs (two once the slave end is let go),
// three where it is open for a search, and one of the machine's pseudo-terminals (4096 by
// default, for all its users).
inline constexpr int kMaxPorts = 2000;
inline constexpr int kToolRate = 9600;

// A port count given on the command line: 1 to kMaxPorts.
std::optional<int> PortCountOf(const QString& argument);

// `count` virtual ports, each with a silent device but the last, where a scan tool answers at
// kToolRate. Raises the process's soft limit on descriptors as far as it goes for them.
struct TSimulatedPorts {
    explicit TSimulatedPorts(int count);
    std::vector<std::unique_ptr<TVirtualPort>> Ports;
    std::vector<std::unique_ptr<TScanTool>> Devices;
};

// A figure with a fixed number of decimals.
QString Decimal(double value, int decimals);
