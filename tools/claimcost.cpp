// orvinto-claimcost [OPENS] [--sleepers N] [--own-tables N]: what making sure that nobody else
// holds a port costs, per open, on this machine. Claims a virtual port OPENS times (1000 unless
// given) with the checks a search makes before each open, and prints one "key: value" line each:
// the processes whose descriptors were looked through (those we may see), and the median, 90th
// percentile and maximum of a claim in ms.
//
// With a load, the machine is measured as it is and then under the load, in the same run, and the
// loaded figures follow with "loaded_" before their keys, then what the load added to the median
// claim, in all and (for sleepers) per process. The loads, ended with the run:
//   --sleepers N    N processes that sleep with five descriptors each, as `sleep 600 </dev/null`
//                   started from a shell has them;
//   --own-tables N  one process whose N threads each keep a descriptor table of their own.

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "portclaim.h"
#include "virtualport.h"

namespace {

// Run in a process of its own (this program started again), so that its threads are made in a
// process that has only the one: threads that unshare their descriptor tables, then wait.
constexpr char kOwnTablesLoad[] = "--own-tables-load";

void* KeepOwnTable(void* ready) {
    const char done = ::unshare(CLONE_FILES) == 0 ? '+' : '-';
    if (::write(*static_cast<int*>(ready), &done, 1) != 1) std::_Exit(1);
    for (;;) ::pause();
}

[[noreturn]] void RunOwnTablesLoad(int threads) {
    int ready[2];
    if (::pipe(ready) != 0) std::_Exit(1);
    pthread_attr_t small;
    pthread_attr_init(&small);
    pthread_attr_setstacksize(&small, 64 * 1024);
    for (int i = 0; i < threads; ++i) {
        pthread_t thread;
        if (pthread_create(&thread, &small, KeepOwnTable, &ready[1]) != 0) std::_Exit(1);
    }
    // Said once every thread has its own table.
    for (int i = 0; i < threads; ++i) {
        char done;
        if (::read(ready[0], &done, 1) != 1 || done != '+') std::_Exit(1);
    }
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    for (;;) ::pause();
}

// The processes of a load, killed when it ends.
class TLoad {
public:
    TLoad() = default;
    TLoad(const TLoad&) = delete;
    TLoad& operator=(const TLoad&) = delete;
    ~TLoad() {
        for (const pid_t child : FChildren) ::kill(child, SIGKILL);
        for (const pid_t child : FChildren) ::waitpid(child, nullptr, 0);
    }

    // Sleepers: only calls that are safe in the child of a fork are made there.
    bool AddSleepers(int count) {
        for (int i = 0; i < count; ++i) {
            const pid_t child = ::fork();
            if (child < 0) return false;
            if (child == 0) {
                ::close_range(3, ~0U, 0);
                const int null = ::open("/dev/null", O_RDWR);
                for (const int fd : {0, 1, 2, 10}) ::dup2(null, fd);
                if (null != 10 && null > 2) ::close(null);
                int pipe[2];
                if (::pipe(pipe) == 0) ::close(pipe[0]);  // and a pipe, as a shell's job has
                for (;;) ::pause();
            }
            FChildren.push_back(child);
        }
        return true;
    }

    bool AddOwnTables(const char* program, int threads) {
        int output[2];
        if (::pipe(output) != 0) return false;
        const pid_t child = ::fork();
        if (child < 0) return false;
        if (child == 0) {
            ::dup2(output[1], 1);
            const std::string count = std::to_string(threads);
            ::execl(program, program, kOwnTablesLoad, count.c_str(), nullptr);
            std::_Exit(127);
        }
        FChildren.push_back(child);
        ::close(output[1]);
        char line[8] = {};
        const bool ready = ::read(output[0], line, sizeof line - 1) > 0 &&
                           std::strcmp(line, "ready\n") == 0;
        ::close(output[0]);
        return ready;
    }

private:
    std::vector<pid_t> FChildren;
};

struct TCosts {
    qsizetype Processes = 0;
    std::vector<double> Ms;  // sorted

    double Median() const { return Ms[Ms.size() / 2]; }
};

TCosts MeasureClaims(const TVirtualPort& port, int opens) {
    TCosts costs;
    for (int i = 0; i < opens; ++i) {
        QElapsedTimer clock;
        clock.start();
        const TClaimResult claim = ClaimPort(port.Path());
        costs.Ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(costs.Ms.begin(), costs.Ms.end());
    costs.Processes = QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs).size();
    return costs;
}

void Print(QTextStream& out, const QString& prefix, const TCosts& costs) {
    out << prefix << "processes: " << costs.Processes << '\n'
        << prefix << "claim_ms_median: " << costs.Median() << '\n'
        << prefix << "claim_ms_p90: " << costs.Ms[costs.Ms.size() * 9 / 10] << '\n'
        << prefix << "claim_ms_max: " << costs.Ms.back() << '\n';
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc == 3 && std::strcmp(argv[1], kOwnTablesLoad) == 0) RunOwnTablesLoad(std::atoi(argv[2]));
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    int opens = 1000, sleepers = 0, ownTables = 0;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        int* value = argument == "--sleepers" ? &sleepers
                     : argument == "--own-tables" ? &ownTables
                                                  : nullptr;
        if (value != nullptr && i + 1 < arguments.size())
            *value = std::max(0, arguments[++i].toInt());
        else
            opens = std::max(1, argument.toInt());
    }
    TVirtualPort port;
    QTextStream out(stdout);
    const TCosts quiet = MeasureClaims(port, opens);
    Print(out, {}, quiet);
    if (sleepers == 0 && ownTables == 0) return 0;

    TLoad load;
    if (!load.AddSleepers(sleepers) ||
        (ownTables > 0 && !load.AddOwnTables("/proc/self/exe", ownTables))) {
        QTextStream(stderr) << "orvinto-claimcost: the load could not be started\n";
        return 1;
    }
    const TCosts loaded = MeasureClaims(port, opens);
    Print(out, QStringLiteral("loaded_"), loaded);
    const double added = loaded.Median() - quiet.Median();
    out << "added_ms_median: " << added << '\n';
    if (sleepers > 0) out << "added_us_per_process: " << added * 1000 / sleepers << '\n';
    return 0;
}
