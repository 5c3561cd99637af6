// orvinto-clibench [PORTS] [--one-at-a-time] [--nofile N] [--unconnected N]: runs the terminal
// search, `orvinto --search --json`, with the real tick on PORTS virtual ports (8 unless given):
// silent devices, and a simulated scan tool answering at 9600 baud on the last. The devices run in
// a child process, so what is measured is the search alone; --nofile N gives the search at most N
// open descriptors, as `ulimit -n N` would the program; --unconnected N adds N Bluetooth ports
// whose remotes never connect. Prints one "key: value" line each: the ports and
// probes, the search's wall time, its own cost a probe beyond its waits, the CPU time it used and
// that time in % of one core over the search, and the peak resident memory of the process.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <memory>
#include <vector>

#include "application.h"
#include "benchcommon.h"
#include "commandline.h"
#include "descriptors.h"
#include "devicemap.h"
#include "paths.h"
#include "procstats.h"
#include "qtmessageloop.h"
#include "recordedboxes.h"
#include "simdevices.h"
#include "virtualport.h"

namespace {

QList<TDeviceValue> ReadPorts(int paths, int count) {
    QByteArray text;
    char buffer[4096];
    for (ssize_t n; text.count('\n') < count && (n = ::read(paths, buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    QList<TDeviceValue> values;
    for (const QByteArray& path : text.split('\n'))
        if (!path.isEmpty())
            values.append(
                {QString::fromLocal8Bit(path), QStringLiteral("COM%1").arg(values.size() + 1)});
    return values;
}

// The tool found on the last wired port at its rate, and nowhere else; every other wired probe
// said nothing, and every Bluetooth one did not connect.
bool SearchAsExpected(const QJsonObject& report, int ports, int unconnected) {
    const QJsonArray found = report["found"].toArray();
    if (found.size() != 1 || found[0]["port"].toString() != QStringLiteral("COM%1").arg(ports) ||
        found[0]["rate"].toInt() != kToolRate)
        return false;
    int notProbed = 0;
    for (const QJsonValue& probe : report["probes"].toArray())
        if (probe["verdict"].toString() == "not-probed") ++notProbed;
    return notProbed == 2 * unconnected &&
           report["probes"].toArray().size() == 2 * (ports + unconnected);
}

int Measure(int argc, char* argv[], QList<TDeviceValue> values, bool oneAtATime,
            int unconnected) {
    RaiseDescriptorLimit();  // as the program does at its start
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int ports = int(values.size());
    std::vector<std::unique_ptr<TVirtualPort>> bound;
    for (int i = 0; i < unconnected; ++i) {
        bound.push_back(std::make_unique<TVirtualPort>());
        values.append({bound.back()->Path(), QStringLiteral("COM%1").arg(ports + 1 + i)});
    }
    TStaticDeviceMap map(values);
    for (const auto& port : bound) {
        TPortIdentity remote;
        remote.Device = StdString(port->Path());
        remote.BluetoothAddress = "00:1D:A5:68:98:8B";
        map.AddIdentity(remote);
    }
    map.Link = [](const QString&) { return TLinkState::Connecting; };
    TRecordedBoxes boxes;
    TQtMessageLoop loop;
    TApplication application(
        loop, boxes, StdString(QDir(QCoreApplication::applicationDirPath()).filePath("orvinto")));
    QString report;
    QTextStream reportStream(&report);
    QString errors;
    QTextStream errorStream(&errors);
    TTerminal terminal{application, map, reportStream, errorStream};
    QStringList arguments{"orvinto", "--search", "--json"};
    if (oneAtATime) arguments.append("--one-at-a-time");

    const auto cpuBefore = ProcessCpuTime();
    const auto wallBefore = std::chrono::steady_clock::now();
    const int status = RunTerminalCommand(arguments, terminal);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallBefore;
    const auto cpu = ProcessCpuTime() - cpuBefore;
    const auto peakRss = PeakRssMiB();

    const QJsonObject document = QJsonDocument::fromJson(report.toUtf8()).object();
    if (status != 0 || !SearchAsExpected(document, ports, unconnected) || !peakRss) {
        err << "orvinto-clibench: the search did not run as set up (status " << status << "):\n"
            << report << errors;
        return 1;
    }
    const std::chrono::duration<double, std::milli> work = wall - terminal.Waited;
    const int probes = 2 * (ports + unconnected);
    out << "ports: " << ports << '\n'
        << "probes: " << probes << '\n'
        << "mode: " << (oneAtATime ? "one-at-a-time" : "all-at-once") << '\n'
        << "wall_s: " << Decimal(wall.count(), 3) << '\n'
        << "overhead_ms_per_probe: " << Decimal(work.count() / probes, 3) << '\n'
        << "cpu_ms: " << Decimal(1000 * cpu.count(), 1) << '\n'
        << "cpu_percent: " << Decimal(100 * cpu / wall, 2) << '\n'
        << "peak_rss_mb: " << Decimal(*peakRss, 1) << '\n';
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    int ports = kDefaultPorts;
    bool oneAtATime = false;
    rlim_t nofile = 0;
    int unconnected = 0;
    bool usable = true;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == "--one-at-a-time")
            oneAtATime = true;
        else if (argument == "--nofile" && i + 1 < argc)
            usable = (nofile = QByteArray(argv[++i]).toULong()) > 0;
        else if (argument == "--unconnected" && i + 1 < argc)
            usable = (unconnected = QByteArray(argv[++i]).toInt()) > 0 && unconnected <= 100;
        else if (const std::optional<int> count = PortCountOf(argument))
            ports = *count;
        else
            usable = false;
    }
    if (!usable) {
        QTextStream(stderr) << "usage: orvinto-clibench [PORTS] [--one-at-a-time] [--nofile N] "
                               "[--unconnected N]   (PORTS 1 to "
                            << kMaxPorts << ", default " << kDefaultPorts << ")\n";
        return 2;
    }

    int paths[2], done[2];
    if (::pipe(paths) != 0 || ::pipe(done) != 0) return 1;
    const pid_t child = ::fork();
    if (child < 0) return 1;
    if (child == 0) {
        ::close(paths[0]);
        ::close(done[1]);
        ::_exit(RunDevices(argc, argv, ports, paths[1], done[0]));
    }
    ::close(paths[1]);
    ::close(done[0]);
    // The search's limit alone: the devices need more.
    const rlimit limit{nofile, nofile};
    if (nofile > 0 && ::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 1;
    const QList<TDeviceValue> values = ReadPorts(paths[0], ports);
    ::close(paths[0]);
    const int status =
        values.size() == ports ? Measure(argc, argv, values, oneAtATime, unconnected) : 1;
    ::close(done[1]);
    ::waitpid(child, nullptr, 0);
    return status;
}
