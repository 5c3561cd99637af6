// orvinto-simports PORTS: plugs PORTS simulated devices on virtual ports (silent ones, and a scan
// tool answering at 9600 baud on the last), prints each port's path on a line of its own, and
// keeps them talking until its standard input ends; for trying the real program on them
// (tools/fakeports.sh). Nobody holds the ports until the program opens them.

#include <unistd.h>
#include <QTextStream>

#include "benchcommon.h"
#include "simdevices.h"

int main(int argc, char* argv[]) {
    const std::optional<int> ports = argc == 2 ? PortCountOf(argv[1]) : std::nullopt;
    if (!ports) {
        QTextStream(stderr) << "usage: orvinto-simports PORTS   (1 to " << kMaxPorts << ")\n";
        return 2;
    }
    return RunDevices(argc, argv, *ports, STDOUT_FILENO, STDIN_FILENO);
}
