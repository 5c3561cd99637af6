#include "quitsignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <QSocketNotifier>

#include <array>
#include <cerrno>

namespace {

constexpr std::array kQuitSignals{SIGINT, SIGTERM, SIGHUP};

// The write end of the wake-up pipe: the one thing a signal handler can safely reach.
volatile sig_atomic_t gWakeFd = -1;

void WakeUp(int signal) {
    const int saved = errno;
    const char number = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(gWakeFd, &number, 1);
    errno = saved;
}

}  // namespace

TQuitSignals::TQuitSignals(std::function<void()> onQuit, QObject* parent)
    : QObject(parent), FOnQuit(std::move(onQuit)) {
    if (::pipe2(FPipe.data(), O_NONBLOCK | O_CLOEXEC) != 0) return;  // signals keep their default
    gWakeFd = FPipe[1];
    auto* notifier = new QSocketNotifier(FPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &TQuitSignals::Caught);
    struct sigaction action {};
    action.sa_handler = WakeUp;
    action.sa_flags = SA_RESTART;
    ::sigemptyset(&action.sa_mask);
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
        if (::sigaction(kQuitSignals[i], nullptr, &current) == 0 && current.sa_handler == WakeUp)
            ::sigaction(kQuitSignals[i], &FPrevious[i], nullptr);
    }
    gWakeFd = -1;
    ::close(FPipe[0]);
    ::close(FPipe[1]);
}

int TQuitSignals::Signal() const {
    Drain();
    return FSignal;
}

int TQuitSignals::ExitStatus(int status) const {
    return Signal() != 0 ? 128 + FSignal : status;
}

void TQuitSignals::Caught() {
    Drain();
    if (FOnQuit) FOnQuit();
}

void TQuitSignals::Drain() const {
    if (FPipe[0] < 0) return;
    char number = 0;
    while (::read(FPipe[0], &number, 1) == 1)
        if (FSignal == 0) FSignal = number;
}
