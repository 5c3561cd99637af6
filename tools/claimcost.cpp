// orvinto-claimcost [OPENS]: what making sure that nobody else holds a port costs, per open, on
// this machine. Opens a virtual port OPENS times (1000 unless given) with the checks a search
// makes before each open, and prints one "key: value" line each: the processes whose
// descriptors were looked through (those we may see), and the median, 90th percentile and maximum
// in ms.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>
#include <vector>

#include "portclaim.h"
#include "virtualport.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int opens = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 1000;
    TVirtualPort port;
    std::vector<double> costs;
    for (int i = 0; i < opens; ++i) {
        QElapsedTimer clock;
        clock.start();
        const TClaimResult claim = ClaimPort(port.Path());
        costs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(costs.begin(), costs.end());
    QTextStream out(stdout);
    out << "processes: " << QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs).size() << '\n'
        << "claim_ms_median: " << costs[costs.size() / 2] << '\n'
        << "claim_ms_p90: " << costs[costs.size() * 9 / 10] << '\n'
        << "claim_ms_max: " << costs.back() << '\n';
}
