/*
 * Waits whole ticks of a steady clock by sleeping in the application's message loop until a tick's
 * start. Both waits add the time spent inside them to FWaited.
 */
#include "tickwait.h"

#include "application.h"

using std::chrono::milliseconds;

long long TTickWait::TickOf(TClock::time_point t, milliseconds tick) {
    return std::chrono::duration_cast<milliseconds>(t.time_since_epoch()) / tick;
}

TTickWait::TClock::time_point TTickWait::StartOf(long long tick, milliseconds length) {
    return TClock::time_point(tick * length);
}

TTickWait::TTickWait(TApplication& application, milliseconds tick)
    : FApplication(application), FTick(tick) {}

void TTickWait::DelayTicks(int count) {
    if (count <= 0 || FApplication.Terminated()) return;
    const TClock::time_point entered = TClock::now();
    // last is the final tick the wait covers. For example, entering in tick 100 with a count of 2
    // sleeps until tick 103 begins.
    const long long last = TickOf(entered, FTick) + count;
    while (!FApplication.Terminated() && TickOf(TClock::now(), FTick) <= last)
        FApplication.Loop().WaitUntil(StartOf(last + 1, FTick));
    // Counted even when the application ended the wait early.
    FWaited += TClock::now() - entered;
}

bool TTickWait::DelayTicksUntil(int count, const std::function<bool()>& done) {
    if (done()) return true;
    if (count <= 0 || FApplication.Terminated()) return false;
    const TClock::time_point entered = TClock::now();
    const long long start = TickOf(entered, FTick);
    const long long last = start + count;
    bool held = false;
    // Woken at each tick's start, to ask `done` once a tick; the wait is over at the first tick
    // past the last.
    for (long long tick = start + 1; !held && tick <= last + 1 && !FApplication.Terminated();) {
        // The loop may return before the deadline when an event arrives, which is why the tick is
        // checked again below.
        FApplication.Loop().WaitUntil(StartOf(tick, FTick));
        if (FApplication.Terminated()) break;
        const long long now = TickOf(TClock::now(), FTick);
        if (now < tick) continue;  // woken early, by the loop's own doing
        if (now > last) break;
        held = done();
        // Going on from the tick observed, not the one aimed at, means a late wake skips the ticks
        // already past rather than asking done for each.
        tick = now + 1;
    }
    FWaited += TClock::now() - entered;
    return held;
}
