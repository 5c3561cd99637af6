// orvinto-winbench.exe [WAITS]: the Windows program's timing, measured where it runs (under Wine
// here, through tools/wine-run; on Windows as it is). Not a test: it measures the machine.
//   - WAITS waits of 55 ms, a tick, through the message loop (TWin32MessageLoop::WaitUntil):
//     how long each took, and how late past its deadline it ended;
//   - then, when the registry lists serial ports, one search of the real window on them, and
//     what it cost beyond its waits, in all and for each probe.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "application.h"
#include "main.h"
#include "portmap.h"
#include "programfile.h"
#include "recordedboxes.h"
#include "tickwait.h"
#include "winmessageloop.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void Report(const char* what, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::printf("%s: median %.3f ms, 90th percentile %.3f, worst %.3f (%zu)\n", what,
                values[values.size() / 2], values[values.size() * 9 / 10], values.back(),
                values.size());
}

}  // namespace

int main(int argc, char* argv[]) {
    const int waits = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    TWin32MessageLoop loop;
    TRecordedBoxes boxes;
    TApplication application(loop, boxes, BesideProgram("orvinto.exe"));
    std::printf("timer: %s\n", loop.HighResolution() ? "high-resolution" : "plain, 1 ms period");

    std::vector<double> late, lengths;
    for (int i = 0; i < waits; ++i) {
        const Clock::time_point start = Clock::now();
        const Clock::time_point deadline = start + TTickWait::kTick;
        loop.WaitUntil(deadline);
        const Clock::time_point ended = Clock::now();
        late.push_back(Ms(ended - deadline));
        lengths.push_back(Ms(ended - start));
    }
    Report("past the deadline", late);
    Report("55 ms waits took", lengths);

    const TWin32PortMap registry;
    const std::size_t ports = registry.Values().size();
    if (ports == 0) return 0;
    const auto form = CreateMainForm(application, registry);
    form->Show();
    const Clock::time_point started = Clock::now();
    form->btnStart->Click();
    const Clock::duration all = Clock::now() - started;
    const Clock::duration work = all - form->TickWait().Waited();
    std::printf("search of %zu ports: %.1f ms, of which %.1f ms not waiting: %.2f ms a probe\n",
                ports, Ms(all), Ms(work), Ms(work) / double(2 * ports));
    for (const String& line : boxes.Lines) std::printf("%s\n", line.c_str());
    return 0;
}
