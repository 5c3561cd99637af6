#pragma once
// SIGINT, SIGTERM and SIGHUP end the program the way closing its window does: `onQuit` is called
// on the event loop, which asks the program to end, so a search in progress finishes at once and
// closes its port. Nothing but a wake-up happens inside the signal handler itself.

#include <signal.h>
#include <QObject>
#include <array>
#include <functional>

class TQuitSignals : public QObject {
public:
    explicit TQuitSignals(std::function<void()> onQuit, QObject* parent = nullptr);
    ~TQuitSignals() override;
    // The signal that asked the program to end, or 0 if none did. The program's exit status is
    // then 128 + that number, as a shell reports a process killed by it.
    // A signal that came after the event loop last ran counts too.
    int Signal() const;
    // The program's exit status: `status`, unless a signal ended it.
    int ExitStatus(int status) const;

private:
    std::function<void()> FOnQuit;
    std::array<int, 2> FPipe{-1, -1};             // a handler's wake-up, read on the event loop
    std::array<struct sigaction, 3> FPrevious{};  // put back when this object goes
    mutable int FSignal = 0;

    void Caught();
    void Drain() const;
};
