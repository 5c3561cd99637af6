#pragma once
// The toolkit's message loop on Linux: Qt's event loop, with a timer of the kernel's that wakes a
// wait within microseconds of its deadline, where Qt's timers round to whole milliseconds and
// would overshoot a tick. The timer is made once, at the start: a search may take nearly every
// descriptor that is left once its ports are open.

#include <vector>

#include "messageloop.h"

class QEventLoop;

class TQtMessageLoop : public TMessageLoop {
public:
    // Needs a QCoreApplication (or one of its kind) made already. Raises Exception when the
    // system cannot provide a timer.
    TQtMessageLoop();
    ~TQtMessageLoop() override;
    TQtMessageLoop(const TQtMessageLoop&) = delete;
    TQtMessageLoop& operator=(const TQtMessageLoop&) = delete;

    void Run() override;
    void Quit() override;
    void WaitUntil(TTime deadline) override;
    void ProcessMessages() override;
    void Post(std::function<void()> call) override;
    // Once told to quit, the loop is ending, and so is whatever runs on it; a quit signal
    // (SIGINT, SIGTERM, SIGHUP) counts at once, before the loop has run again.
    bool EndRequested() const override;

    // Delivers events until Wake, or Quit: a wait without a deadline, for what only an event
    // ends, such as a port being plugged in.
    void WaitForWake();
    // Ends WaitForWake's wait in progress; nothing when none is.
    void Wake();

private:
    int FTimer;
    bool FQuitting = false;
    std::vector<QEventLoop*> FWaits;  // the waits in progress, innermost last
    QEventLoop* FWakeable = nullptr;  // WaitForWake's
};
