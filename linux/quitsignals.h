#pragma once
// SIGINT, SIGTERM and SIGHUP end the program the way closing its window does. The signal handler
// records the signal, which CaughtQuitSignal() tells at once, even in the middle of a loop that
// opens a thousand ports, and wakes the event loop, where `onQuit` asks the program to end, so a
// wait in progress ends at once. Nothing else happens inside the handler, but for a second quit
// signal while the first is being honoured: the user insists, and that one ends the program at
// once, as if nothing caught it.

#include <signal.h>
#include <QObject>
#include <array>
#include <functional>

// The signal that asked the program to end, or 0 if none did (or no TQuitSignals is listening).
int CaughtQuitSignal();

// The read end of the pipe that a quit signal writes to, for a wait that cannot return to the
// event loop to wake on: poll it for reading, but never read it, as the event loop drains it.
// -1 when no TQuitSignals is listening.
int QuitSignalPipe();

class TQuitSignals : public QObject {
public:
    explicit TQuitSignals(std::function<void()> onQuit, QObject* parent = nullptr);
    ~TQuitSignals() override;
    // The signal that asked the program to end, or 0 if none did. The program's exit status is
    // then 128 + that number, as a shell reports a process killed by it.
    int Signal() const { return CaughtQuitSignal(); }
    // The program's exit status: `status`, unless a signal ended it.
    int ExitStatus(int status) const;

private:
    std::function<void()> FOnQuit;
    std::array<int, 2> FPipe{-1, -1};             // a handler's wake-up, read on the event loop
    std::array<struct sigaction, 3> FPrevious{};  // put back when this object goes

    void Caught();
};
