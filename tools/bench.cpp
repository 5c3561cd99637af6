// orvinto-bench [PORTS]: runs one whole search of the real main window, headless, with the real
// tick, on PORTS virtual ports (8 unless given): silent devices, and a simulated scan tool
// answering at 9600 baud on the last. Prints what the search cost this process, one
// "key: value" line each: the ports and probes, each probe's own cost beyond its three waits
// (median and maximum), of that the look for another holder before each open (median) and the
// rest (median), the CPU used during the search in % of one core, the peak resident memory, and
// the time from the process's start until its window was shown.

#include <QApplication>
#include <QDir>
#include <QTextStream>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <memory>

#include "application.h"
#include "benchcommon.h"
#include "devicemap.h"
#include "logview.h"
#include "main.h"
#include "paths.h"
#include "portholder.h"
#include "portmap.h"
#include "probeclock.h"
#include "procstats.h"
#include "qtmessageloop.h"
#include "qtpeers.h"
#include "recordedboxes.h"
#include "transcript.h"

namespace {

constexpr std::chrono::seconds kExposeTimeout{10};

// The ports COM1..COM<n>, each with its device; filled only once the window is up, so that the
// start-up measured is the program's own.
class TBenchPorts : public TDeviceMap {
public:
    QList<TDeviceValue> Values() const override { return FValues; }

    void Plug(int count) {
        FPorts = std::make_unique<TSimulatedPorts>(count);
        for (const auto& port : FPorts->Ports)
            FValues.append({port->Path(), QtString(ComName(int(FValues.size()) + 1))});
    }

private:
    std::unique_ptr<TSimulatedPorts> FPorts;
    QList<TDeviceValue> FValues;
};

std::optional<int> PortCount(const QStringList& arguments) {
    if (arguments.size() == 1) return kDefaultPorts;
    return arguments.size() == 2 ? PortCountOf(arguments[1]) : std::nullopt;
}

// Returns once the platform has exposed the window and what that set going has run.
bool WaitUntilExposed(const TForm& form) {
    const QWindow* window = QtWidgetOf(form.Peer())->windowHandle();
    if (!window) return false;
    QTimer giveUp;
    giveUp.setSingleShot(true);
    giveUp.start(kExposeTimeout);
    while (!window->isExposed() && giveUp.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    return window->isExposed();
}

double Median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The search ran as set up: the tool found on the last port only, and no box shown.
bool SearchAsExpected(const TfrmMain& form, const TRecordedBoxes& boxes, int ports) {
    const QString log = QtString(Transcript(form.reStatusLog->Runs()));
    const QString found = QStringLiteral("  Looking on COM%1...<red>found scan tool!").arg(ports);
    return boxes.Lines.empty() && log.count(QStringLiteral("found scan tool!")) == 1 &&
           log.contains(found);
}

struct TFigures {
    QList<double> overheadsMs;
    QList<double> holderChecksMs;  // one a probe, in the same order
    double cpuPercent = 0;
    double peakRssMiB = 0;
    double startupMs = 0;
};

void Report(QTextStream& out, int ports, const TFigures& figures) {
    const QList<double>& overheads = figures.overheadsMs;
    QList<double> rest;
    for (qsizetype i = 0; i < overheads.size(); ++i)
        rest.append(overheads[i] - figures.holderChecksMs[i]);
    out << "ports: " << ports << '\n'
        << "probes: " << overheads.size() << '\n'
        << "overhead_ms_median: " << Decimal(Median(overheads), 3) << '\n'
        << "overhead_ms_max: " << Decimal(*std::max_element(overheads.begin(), overheads.end()), 3)
        << '\n'
        << "holder_check_ms_median: " << Decimal(Median(figures.holderChecksMs), 3) << '\n'
        << "beyond_holder_check_ms_median: " << Decimal(Median(rest), 3) << '\n'
        << "cpu_percent: " << Decimal(figures.cpuPercent, 2) << '\n'
        << "peak_rss_mb: " << Decimal(figures.peakRssMiB, 1) << '\n'
        << "startup_ms: " << Decimal(figures.startupMs, 1) << '\n';
}

// Starts the window as the program does, then searches PORTS ports with it. Nothing when the
// search did not run as set up; what it logged then goes to err.
std::optional<TFigures> Measure(int ports, QTextStream& err) {
    TBenchPorts map;
    // The look for another holder that each open makes, timed where the window makes it.
    QList<double> holderChecksMs;
    const TLinuxPortMap registry(map, [&holderChecksMs](const QString& device) {
        const auto start = std::chrono::steady_clock::now();
        auto holder = OpenHolder(device);
        holderChecksMs.append(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        return holder;
    });
    TRecordedBoxes boxes;
    TQtMessageLoop loop;
    TApplication application(
        loop, boxes, StdString(QDir(QCoreApplication::applicationDirPath()).filePath("orvinto")));
    const auto form = CreateMainForm(application, registry);
    form->Show();
    if (!WaitUntilExposed(*form)) {
        err << "orvinto-bench: the window was never exposed\n";
        return std::nullopt;
    }
    const auto startup = ProcessAge();

    map.Plug(ports);
    const auto& log = static_cast<const TQtRichEditPeer&>(form->reStatusLog->Peer()).View();
    const TProbeClock probes(*log.document(), *form->ApdComPort, form->TickWait());
    const auto cpuBefore = ProcessCpuTime();
    const auto wallBefore = std::chrono::steady_clock::now();
    form->btnStart->Click();
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallBefore;
    const auto cpu = ProcessCpuTime() - cpuBefore;

    const auto overheads = probes.OverheadsMs();
    const auto peakRss = PeakRssMiB();
    if (!SearchAsExpected(*form, boxes, ports) || !overheads || overheads->size() != 2 * ports ||
        holderChecksMs.size() != overheads->size() || !startup || !peakRss) {
        err << "orvinto-bench: the search did not run as set up; its log:\n"
            << QtString(Transcript(form->reStatusLog->Runs()));
        for (const String& box : boxes.Lines) err << QtString(box) << '\n';
        return std::nullopt;
    }
    return TFigures{*overheads, holderChecksMs, 100 * cpu / wall, *peakRss, startup->count()};
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const std::optional<int> ports = PortCount(app.arguments());
    if (!ports) {
        err << "usage: orvinto-bench [PORTS]   (1 to " << kMaxPorts << ", default " << kDefaultPorts
            << ")\n";
        return 2;
    }
    const std::optional<TFigures> figures = Measure(*ports, err);
    if (!figures) return 1;
    Report(out, *ports, *figures);
    return 0;
}
