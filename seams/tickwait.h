#pragma once
// The serial component set's timed wait. A tick is 55 ms of a monotonic millisecond clock; a wait
// of N ticks ends at the first tick greater than the start tick plus N, so it lasts more than N
// and at most N + 1 ticks. Events are delivered throughout; the wait sleeps in the message loop
// until the next event or its deadline.

#include <chrono>
#include <functional>

class TApplication;

class TTickWait {
public:
    using TClock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kTick{55};

    explicit TTickWait(TApplication& application, std::chrono::milliseconds tick = kTick);

    // Returns at once for a count of 0 or less, and as soon as the application is ending.
    void DelayTicks(int count);
    // Waits as DelayTicks(count) does, but only until `done` holds, which is asked now and once
    // at each tick. Returns whether it held.
    bool DelayTicksUntil(int count, const std::function<bool()>& done);
    // The time spent inside the waits so far, which tells a run's waiting from its work.
    TClock::duration Waited() const { return FWaited; }

    // The tick that `t` falls in, and the moment that tick begins.
    static long long TickOf(TClock::time_point t, std::chrono::milliseconds tick = kTick);
    static TClock::time_point StartOf(long long tick, std::chrono::milliseconds length = kTick);

private:
    TApplication& FApplication;
    std::chrono::milliseconds FTick;
    TClock::duration FWaited{};
};
