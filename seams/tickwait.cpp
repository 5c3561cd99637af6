#include "tickwait.h"

#include <sys/timerfd.h>
#include <unistd.h>
#include <QEventLoop>
#include <QScopeGuard>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include "application.h"
#include "sysutils.h"

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC, as the timer
using std::chrono::milliseconds;

namespace {

int NewTimer() {
    return ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
}

// The tick that time `t` falls in.
auto TickOf(Clock::time_point t, milliseconds tick) {
    return std::chrono::duration_cast<milliseconds>(t.time_since_epoch()) / tick;
}

}  // namespace

TTickWait::TTickWait(TApplication& application, milliseconds tick)
    : FApplication(application), FTick(tick), FTimer(NewTimer()) {}

TTickWait::~TTickWait() {
    if (FTimer >= 0) ::close(FTimer);
}

// Arming the timer also clears an expiry left from a wait that ended early; a zero `at`
// disarms it.
void TTickWait::SetDeadline(Clock::time_point at, milliseconds interval) {
    if (FTimer < 0) FTimer = NewTimer();  // none could be had at the start
    const auto ns = std::chrono::nanoseconds(at.time_since_epoch()).count();
    itimerspec expiry{};
    expiry.it_value.tv_sec = ns / 1'000'000'000;
    expiry.it_value.tv_nsec = ns % 1'000'000'000;
    expiry.it_interval.tv_sec = interval.count() / 1000;
    expiry.it_interval.tv_nsec = interval.count() % 1000 * 1'000'000;
    if (FTimer < 0 || ::timerfd_settime(FTimer, TFD_TIMER_ABSTIME, &expiry, nullptr) != 0)
        // Without its deadline the wait would last until some unrelated event came.
        throw Exception(QStringLiteral("Cannot start a timer: %1")
                            .arg(QString::fromLocal8Bit(std::strerror(errno))));
}

void TTickWait::DelayTicks(int count) {
    if (count <= 0 || FApplication.Terminated()) return;
    // Declared first so that it counts the clean-up below as well.
    const auto account =
        qScopeGuard([this, entered = Clock::now()] { FWaited += Clock::now() - entered; });
    const auto lastTick = TickOf(Clock::now(), FTick) + count;
    SetDeadline(Clock::time_point((lastTick + 1) * FTick));
    RunUntil(lastTick, [] { return false; });
}

bool TTickWait::DelayTicksUntil(int count, const std::function<bool()>& done) {
    if (done()) return true;
    if (count <= 0 || FApplication.Terminated()) return false;
    const auto account =
        qScopeGuard([this, entered = Clock::now()] { FWaited += Clock::now() - entered; });
    const auto now = TickOf(Clock::now(), FTick);
    SetDeadline(Clock::time_point((now + 1) * FTick), FTick);
    const auto disarm = qScopeGuard([this] { SetDeadline({}); });
    bool held = false;
    RunUntil(now + count, [&] {
        quint64 expirations = 0;
        [[maybe_unused]] const ssize_t read = ::read(FTimer, &expirations, sizeof expirations);
        held = done();
        return held;
    });
    return held;
}

void TTickWait::RunUntil(milliseconds::rep lastTick, const std::function<bool()>& atTimer) {
    bool over = false;
    QEventLoop loop;
    QSocketNotifier timer(FTimer, QSocketNotifier::Read);
    QObject::connect(&timer, &QSocketNotifier::activated, &loop, [&] {
        over = atTimer();
        loop.quit();
    });
    QObject::connect(&FApplication, &TApplication::Terminating, &loop, &QEventLoop::quit);
    while (!over && !FApplication.Terminated() && TickOf(Clock::now(), FTick) <= lastTick)
        if (loop.exec() != 0) break;  // the event loop is quitting
}
