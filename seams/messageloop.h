#pragma once
// The platform's event loop, as the application and the tick wait use it. Every wait sleeps until
// an event comes or its deadline passes; none spins.

#include <chrono>
#include <functional>

class TMessageLoop {
public:
    using TTime = std::chrono::steady_clock::time_point;

    virtual ~TMessageLoop() = default;
    // Delivers events until Quit.
    virtual void Run() = 0;
    // Ends Run and every wait in progress at once; from then on the loop is ending
    // (EndRequested), and later waits end at once too.
    virtual void Quit() = 0;
    // Delivers events until `deadline` has passed, or Quit. Returns within a millisecond of the
    // deadline: the tick's arithmetic depends on it.
    virtual void WaitUntil(TTime deadline) = 0;
    // Delivers the events that are waiting, and returns.
    virtual void ProcessMessages() = 0;
    // Calls `call` from the loop, once the events waiting now have been delivered: for what must
    // not run inside the event that finds it, such as a box about a failing device.
    virtual void Post(std::function<void()> call) = 0;
    // Whether the loop is ending: told to quit, or the platform asked the program to end, such
    // as a quit signal from the terminal, which counts at once, before the loop has run again.
    virtual bool EndRequested() const = 0;
};
