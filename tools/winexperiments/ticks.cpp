// ticks [COUNT]: how long the tick wait's 55 ms waits in MsgWaitForMultipleObjects really take,
// COUNT times each (100 unless given): by the timeout argument, by a one-shot waitable timer
// (plain, and high-resolution where Windows has it), and by a periodic timer, whose lateness
// against the grid of ticks is what a wait for whole ticks sees; all of them without and with
// timeBeginPeriod(1). Not a test: it measures the machine.
#include <windows.h>
#include <mmsystem.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

static LARGE_INTEGER freq;
static double now_ms() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart * 1000.0 / freq.QuadPart;
}

static void report(const char* name, std::vector<double> d) {
    std::sort(d.begin(), d.end());
    std::printf("%-44s median %6.2f ms  p90 %6.2f  min %6.2f  worst %6.2f  (n=%zu)\n", name, d[d.size() / 2],
                d[d.size() * 9 / 10], d.front(), d.back(), d.size());
}

// Waits of 55 ms given as the timeout argument.
static std::vector<double> by_timeout(int n) {
    std::vector<double> d;
    for (int i = 0; i < n; ++i) {
        double t = now_ms();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 55, QS_ALLINPUT);
        d.push_back(now_ms() - t);
    }
    return d;
}

// Waits on a timer due 55 ms after each wait starts (relative due time).
static std::vector<double> by_timer(HANDLE timer, int n) {
    std::vector<double> d;
    for (int i = 0; i < n; ++i) {
        LARGE_INTEGER due;
        due.QuadPart = -55 * 10000LL;
        double t = now_ms();
        SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
        MsgWaitForMultipleObjects(1, &timer, FALSE, INFINITE, QS_ALLINPUT);
        d.push_back(now_ms() - t);
    }
    return d;
}

// A periodic 55 ms timer: the lateness of each tick against the ideal grid, which is what a
// tick wait that keeps to whole ticks sees.
static std::vector<double> periodic(HANDLE timer, int n) {
    std::vector<double> d;
    LARGE_INTEGER due;
    due.QuadPart = -55 * 10000LL;
    double t0 = now_ms();
    SetWaitableTimer(timer, &due, 55, nullptr, nullptr, FALSE);
    for (int i = 1; i <= n; ++i) {
        MsgWaitForMultipleObjects(1, &timer, FALSE, INFINITE, QS_ALLINPUT);
        d.push_back(now_ms() - t0 - 55.0 * i);
    }
    CancelWaitableTimer(timer);
    return d;
}

int main(int argc, char** argv) {
    QueryPerformanceFrequency(&freq);
    int n = argc > 1 ? std::atoi(argv[1]) : 100;
    HANDLE high = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    std::printf("CreateWaitableTimerExW(HIGH_RESOLUTION) -> %s, error %lu\n", high ? "handle" : "NULL",
                high ? 0 : GetLastError());
    HANDLE plain = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    for (int period = 0; period < 2; ++period) {
        if (period) std::printf("timeBeginPeriod(1) -> %u\n", timeBeginPeriod(1));
        report(period ? "timeout argument, 1 ms period" : "timeout argument", by_timeout(n));
        report(period ? "plain timer, 1 ms period" : "plain timer", by_timer(plain, n));
        if (high) report(period ? "high-resolution timer, 1 ms period" : "high-resolution timer", by_timer(high, n));
        report(period ? "periodic plain timer lateness, 1 ms period" : "periodic plain timer lateness", periodic(plain, n));
        if (period) timeEndPeriod(1);
    }
    return 0;
}
