#pragma once
// The serial library's timed wait. A tick is 55 ms of a monotonic millisecond clock; a wait of
// N ticks ends at the first tick greater than the start tick plus N, so it lasts more than N and
// at most N + 1 ticks. Events are delivered throughout; the wait sleeps in the event loop until
// the next event or its deadline.

#include <chrono>
#include <functional>

class TApplication;

class TTickWait {
public:
    static constexpr std::chrono::milliseconds kTick{55};

    // Takes the timer that every wait uses now, so that a wait never finds the system out of
    // descriptors for it: a search may take nearly all that are left once its ports are open.
    explicit TTickWait(TApplication& application, std::chrono::milliseconds tick = kTick);
    ~TTickWait();
    TTickWait(const TTickWait&) = delete;
    TTickWait& operator=(const TTickWait&) = delete;

    // Returns at once for a count of 0 or less, and as soon as the application is ending.
    // Raises Exception when the system cannot provide a timer.
    void DelayTicks(int count);
    // Waits as DelayTicks(count) does, but only until `done` holds, which is asked now and once
    // at each tick. Returns whether it held.
    bool DelayTicksUntil(int count, const std::function<bool()>& done);
    // The time spent inside DelayTicks so far, for measuring what the rest of a run costs.
    std::chrono::steady_clock::duration Waited() const { return FWaited; }

private:
    TApplication& FApplication;
    std::chrono::milliseconds FTick;
    std::chrono::steady_clock::duration FWaited{};
    // A monotonic timer as a file descriptor: it wakes the event loop within microseconds of its
    // deadline, where Qt's timers round to whole milliseconds and would overshoot a tick.
    int FTimer;

    void SetDeadline(std::chrono::steady_clock::time_point at,
                     std::chrono::milliseconds interval = {});
    // Delivers events until the tick `lastTick` has passed or the application is ending, or until
    // `atTimer`, called each time the timer expires, says that the wait is over.
    void RunUntil(std::chrono::milliseconds::rep lastTick, const std::function<bool()>& atTimer);
};
