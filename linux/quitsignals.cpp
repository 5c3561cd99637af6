#include "quitsignals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <QSocketNotifier>

#include <array>
#include <cerrno>

namespace {

constexpr std::array kQuitSignals{SIGINT, SIGTERM, SIGHUP};

// The two things a signal handler can safely reach: the signal it records, and the write end of
// the pipe that wakes the event loop. The read end is for waits outside the event loop.
volatile sig_atomic_t gQuitSignal = 0;
volatile sig_atomic_t gWakeFd = -1;
int gWakeReadFd = -1;

// Ends the program by `signal`, as if nothing had caught it, so that its parent sees which signal
// ended it. Whatever held the program up in honouring the first is left where it is. Only calls
// that a handler may make.
void EndBy(int signal) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    // Blocked while its handler runs, so it would wait for the handler's return; unblocked, it
    // ends the program inside raise().
    sigset_t blocked;
    ::sigemptyset(&blocked);
    ::sigaddset(&blocked, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
    ::raise(signal);
}

void Record(int signal) {
    const int saved = errno;
    // The first one asks the program to end; one more while it does so is the user insisting.
    if (gQuitSignal != 0) EndBy(signal);
    gQuitSignal = signal;
    const char wake = 0;
    [[maybe_unused]] const ssize_t written = ::write(gWakeFd, &wake, 1);
    errno = saved;
}

}  // namespace

int CaughtQuitSignal() {
    return gQuitSignal;
}

int QuitSignalPipe() {
    return gWakeReadFd;
}

TQuitSignals::TQuitSignals(std::function<void()> onQuit, QObject* parent)
    : QObject(parent), FOnQuit(std::move(onQuit)) {
    if (::pipe2(FPipe.data(), O_NONBLOCK | O_CLOEXEC) != 0) return;  // signals keep their default
    gQuitSignal = 0;
    gWakeFd = FPipe[1];
    gWakeReadFd = FPipe[0];
    auto* notifier = new QSocketNotifier(FPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &TQuitSignals::Caught);
    struct sigaction action {};
    action.sa_handler = Record;
    // Restarted rather than failed with EINTR: no call the program makes waits for long, since
    // every device and lock file is opened without blocking, and what a signal must stop is
    // checked for before each open and each write. The event loop's own wait is never
    // restarted, whatever this flag says, so the wake-up still reaches it.
    action.sa_flags = SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    for (const int signal : kQuitSignals) ::sigaddset(&action.sa_mask, signal);
    for (std::size_t i = 0; i < kQuitSignals.size(); ++i) {
        // A signal the program was started to ignore (nohup) stays ignored.
        if (::sigaction(kQuitSignals[i], nullptr, &FPrevious[i]) == 0 &&
            FPrevious[i].sa_handler == SIG_IGN)
            continue;
        ::sigaction(kQuitSignals[i], &action, nullptr);
    }
}

TQuitSignals::~TQuitSignals() {
    if (FPipe[0] < 0) return;
    for (std::size_t i = 0; i < kQuitSignals.size(); ++i) {
        struct sigaction current {};
        if (::sigaction(kQuitSignals[i], nullptr, &current) == 0 && current.sa_handler == Record)
            ::sigaction(kQuitSignals[i], &FPrevious[i], nullptr);
    }
    gWakeFd = -1;
    gWakeReadFd = -1;
    gQuitSignal = 0;
    ::close(FPipe[0]);
    ::close(FPipe[1]);
}

int TQuitSignals::ExitStatus(int status) const {
    return Signal() != 0 ? 128 + Signal() : status;
}

void TQuitSignals::Caught() {
    char drained[64];
    while (::read(FPipe[0], drained, sizeof drained) > 0) continue;
    // Whatever else reached the pipe asks for nothing: only a recorded signal ends the program.
    if (Signal() != 0 && FOnQuit) FOnQuit();
}
