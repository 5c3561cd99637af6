#include "qtmessageloop.h"

#include <sys/timerfd.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <utility>

#include "quitsignals.h"
#include "sysutils.h"

TQtMessageLoop::TQtMessageLoop()
    : FTimer(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
    if (FTimer < 0)
        throw Exception(String("Cannot start a timer: ") + std::strerror(errno));
}

TQtMessageLoop::~TQtMessageLoop() {
    ::close(FTimer);
}

void TQtMessageLoop::Run() {
    FQuitting = false;
    QCoreApplication::exec();
}

// Qt's own quit ends its loops only while its main loop runs, which a terminal command's never
// does: the waits in progress are ended here.
void TQtMessageLoop::Quit() {
    FQuitting = true;
    for (QEventLoop* wait : FWaits) wait->quit();
    QCoreApplication::quit();
}

void TQtMessageLoop::WaitUntil(TTime deadline) {
    if (FQuitting || EndRequested()) return;
    const auto ns = std::chrono::nanoseconds(deadline.time_since_epoch()).count();
    itimerspec expiry{};
    expiry.it_value.tv_sec = ns / 1'000'000'000;
    expiry.it_value.tv_nsec = ns % 1'000'000'000;
    // Without its deadline the wait would last until some unrelated event came.
    if (::timerfd_settime(FTimer, TFD_TIMER_ABSTIME, &expiry, nullptr) != 0)
        throw Exception(String("Cannot start a timer: ") + std::strerror(errno));
    QEventLoop loop;
    QSocketNotifier timer(FTimer, QSocketNotifier::Read);
    QObject::connect(&timer, &QSocketNotifier::activated, &loop, [&loop, this] {
        quint64 expirations = 0;
        [[maybe_unused]] const ssize_t read = ::read(FTimer, &expirations, sizeof expirations);
        loop.quit();
    });
    // A deadline already past has fired before the notifier was made; it reads as such at once.
    FWaits.push_back(&loop);
    if (std::chrono::steady_clock::now() < deadline && !FQuitting) loop.exec();
    FWaits.pop_back();
    itimerspec disarm{};
    ::timerfd_settime(FTimer, TFD_TIMER_ABSTIME, &disarm, nullptr);
}

void TQtMessageLoop::WaitForWake() {
    if (FQuitting || EndRequested()) return;
    QEventLoop loop;
    QEventLoop* const outer = std::exchange(FWakeable, &loop);
    FWaits.push_back(&loop);
    loop.exec();
    FWaits.pop_back();
    FWakeable = outer;
}

void TQtMessageLoop::Wake() {
    if (FWakeable) FWakeable->quit();
}

void TQtMessageLoop::ProcessMessages() {
    QCoreApplication::processEvents();
}

void TQtMessageLoop::Post(std::function<void()> call) {
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(call));
}

bool TQtMessageLoop::EndRequested() const {
    return FQuitting || CaughtQuitSignal() != 0;
}
