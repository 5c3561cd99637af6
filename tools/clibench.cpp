// orvinto-clibench [PORTS] [--one-at-a-time]: runs the terminal search, `orvinto --search
// --json`, with the real tick on PORTS virtual ports (8 unless given): silent devices, and a
// simulated scan tool answering at 9600 baud on the last. The devices run in a child process,
// so what is measured is the search alone.
// orvinto-clibench --serve PORTS: only plugs those devices, prints each port's path on a line of
// its own, and keeps them talking until its standard input ends; for trying the real program on
// them (tools/fakeports.sh). A byte on its standard input, once the program holds the ports,
// makes it let go of them and print "released". Prints one "key: value" line each: the ports and
// probes, the search's wall time, its own cost a probe beyond its waits, the CPU time it used and
// that time in % of one core over the search, and the peak resident memory of the process.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTextStream>
#include <memory>
#include <vector>

#include "application.h"
#include "commandline.h"
#include "devicemap.h"
#include "procstats.h"
#include "recordedboxes.h"
#include "scantool.h"
#include "virtualport.h"

namespace {

constexpr int kDefaultPorts = 8;
constexpr int kMaxPorts = 256;  // two descriptors each in the child, well within 1024
constexpr int kToolRate = 9600;

// The child: plugs the devices and writes each port's path on `paths`. A port's slave end is
// held by whoever searches it, as a program holding a port is its holder: once a byte arrives on
// `done`, the searcher holds them, and the child lets go of its own and writes "released" on
// `paths`. It keeps the devices talking until `done` ends.
int RunDevices(int argc, char* argv[], int count, int paths, int done) {
    QCoreApplication app(argc, argv);
    std::vector<std::unique_ptr<TVirtualPort>> ports;
    std::vector<std::unique_ptr<TScanTool>> devices;
    QByteArray list;
    for (int com = 1; com <= count; ++com) {
        auto& port = ports.emplace_back(std::make_unique<TVirtualPort>());
        const QList<int> rates = com == count ? QList<int>{kToolRate} : QList<int>{};
        devices.push_back(std::make_unique<TScanTool>(*port, rates));
        list += port->Path().toLocal8Bit() + '\n';
    }
    if (::write(paths, list.constData(), list.size()) != list.size()) return 1;
    QSocketNotifier parent(done, QSocketNotifier::Read);
    QObject::connect(&parent, &QSocketNotifier::activated, &app, [&] {
        char byte;
        if (::read(done, &byte, 1) != 1) return QCoreApplication::quit();
        for (const auto& port : ports) port->LetGo();
        static const char kReleased[] = "released\n";
        if (::write(paths, kReleased, sizeof kReleased - 1) < 0) QCoreApplication::exit(1);
    });
    return app.exec();
}

QList<TRegistryValue> ReadPorts(int paths, int count) {
    QByteArray text;
    char buffer[4096];
    for (ssize_t n; text.count('\n') < count && (n = ::read(paths, buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    QList<TRegistryValue> values;
    for (const QByteArray& path : text.split('\n'))
        if (!path.isEmpty())
            values.append(
                {QString::fromLocal8Bit(path), QStringLiteral("COM%1").arg(values.size() + 1)});
    return values;
}

// Takes over the devices' hold on the slave ends, so that this process, the searcher, is the
// only one with them open. The descriptors stay open until the process ends.
bool HoldSlaves(const QList<TRegistryValue>& values, int paths, int done) {
    for (const TRegistryValue& value : values)
        if (::open(QFile::encodeName(value.Name).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC) < 0)
            return false;
    char released[16] = {};
    return ::write(done, "x", 1) == 1 && ::read(paths, released, sizeof released) > 0 &&
           QByteArray(released).startsWith("released");
}

// The tool found on the last port at its rate, and nowhere else; every other probe said nothing.
bool SearchAsExpected(const QJsonObject& report, int ports) {
    const QJsonArray found = report["found"].toArray();
    if (found.size() != 1 || found[0]["port"].toString() != QStringLiteral("COM%1").arg(ports) ||
        found[0]["rate"].toInt() != kToolRate)
        return false;
    for (const QJsonValue& probe : report["probes"].toArray())
        if (probe["verdict"].toString() == "not-probed") return false;
    return report["probes"].toArray().size() == 2 * ports;
}

QString Decimal(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

int Measure(int argc, char* argv[], const QList<TRegistryValue>& values, bool oneAtATime) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const TStaticDeviceMap map(values);
    TRecordedBoxes boxes;
    TApplication application(QDir(QCoreApplication::applicationDirPath()).filePath("orvinto"),
                             boxes);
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

    const int ports = int(values.size());
    const QJsonObject document = QJsonDocument::fromJson(report.toUtf8()).object();
    if (status != 0 || !SearchAsExpected(document, ports) || !peakRss) {
        err << "orvinto-clibench: the search did not run as set up (status " << status << "):\n"
            << report << errors;
        return 1;
    }
    const std::chrono::duration<double, std::milli> work = wall - terminal.Waited;
    const int probes = 2 * ports;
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
    bool serve = false;
    bool usable = true;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        bool isNumber = false;
        if (argument == "--one-at-a-time")
            oneAtATime = true;
        else if (argument == "--serve")
            serve = true;
        else if (const int n = argument.toInt(&isNumber); isNumber && n >= 1 && n <= kMaxPorts)
            ports = n;
        else
            usable = false;
    }
    if (!usable) {
        QTextStream(stderr)
            << "usage: orvinto-clibench [PORTS] [--one-at-a-time | --serve]   (PORTS 1 to "
            << kMaxPorts << ", default " << kDefaultPorts << ")\n";
        return 2;
    }
    if (serve) return RunDevices(argc, argv, ports, STDOUT_FILENO, STDIN_FILENO);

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
    const QList<TRegistryValue> values = ReadPorts(paths[0], ports);
    const bool held = values.size() == ports && HoldSlaves(values, paths[0], done[1]);
    ::close(paths[0]);
    const int status = held ? Measure(argc, argv, values, oneAtATime) : 1;
    ::close(done[1]);
    ::waitpid(child, nullptr, 0);
    return status;
}
