// orvinto-winbench.exe [WAITS]: the Windows program's timing, measured where it runs (under Wine
// here, through tools/wine-run; on Windows as it is). Not a test: it measures the machine.
//   - WAITS waits of 55 ms, a tick, through the message loop (TWin32MessageLoop::WaitUntil):
//     how long each took, and how late past its deadline it ended;
//   - then, when the registry lists serial ports, one search of the real window on them, and
//     what it cost beyond its waits: in all, and a probe ("own cost"), the median time from one
//     port's open to the next's in a pass less the waits between, which holds one whole probe
//     (the previous one's writes after its open and its close, this one's writes and open) and
//     none of the search's start and end (give it three ports or more);
//   - and beside it the floor: what Wine itself takes for the same serial calls on the same
//     ports, and the same number of writes to a plain rich edit, with nothing of ours around
//     them ("floor").

#include <windows.h>
#include <richedit.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "application.h"
#include "main.h"
#include "portmap.h"
#include "programfile.h"
#include "recordedboxes.h"
#include "tickwait.h"
#include "winmessageloop.h"
#include "wintext.h"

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

// One probe's Win32 calls, bare: the open, the line set up, a one-byte read left pending, the two
// writes, and the close as the device closes; and a probe's five writes to the log, each a plain
// selection at the end and a replacement.
void BareProbe(const std::wstring& path, HWND edit) {
    const auto write = [edit](const wchar_t* text) {
        SendMessageW(edit, EM_SETSEL, WPARAM(-1), -1);
        SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
    };
    write(L"  Looking on COM1");
    const HANDLE port = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) return;
    DCB found{}, line{};
    found.DCBlength = sizeof found;
    GetCommState(port, &found);
    line = found;
    line.BaudRate = 38400;
    line.ByteSize = 8;
    COMMTIMEOUTS timeouts{MAXDWORD, MAXDWORD, MAXDWORD - 1, 0, 0};
    SetCommState(port, &line);
    SetCommTimeouts(port, &timeouts);
    PurgeComm(port, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
    OVERLAPPED read{}, written{};
    read.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    written.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    char byte = 0;
    DWORD count = 0;
    ReadFile(port, &byte, 1, &count, &read);
    for (const char* text : {"\r", "ATZ\r"}) {
        WriteFile(port, text, DWORD(std::char_traits<char>::length(text)), &count, &written);
        GetOverlappedResult(port, &written, &count, TRUE);
        write(L".");
    }
    write(L".");
    PurgeComm(port, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
    CancelIoEx(port, nullptr);
    GetOverlappedResult(port, &read, &count, TRUE);
    SetCommState(port, &found);
    CloseHandle(port);
    CloseHandle(read.hEvent);
    CloseHandle(written.hEvent);
    write(L"nothing\r");
}

// The floor, a probe: BareProbe at each port twice, as the search probes each at two rates; the
// median of five such rounds, as the first pays for what Wine loads once.
double FloorMs(const std::vector<std::wstring>& paths) {
    LoadLibraryW(L"Msftedit.dll");
    const HWND window = CreateWindowExW(0, L"STATIC", L"floor", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                        0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
    const HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, MSFTEDIT_CLASS, L"",
                                      WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE |
                                          ES_AUTOVSCROLL | ES_DISABLENOSCROLL,
                                      10, 10, 560, 300, window, nullptr, nullptr, nullptr);
    std::vector<double> rounds;
    for (int round = 0; round < 5; ++round) {
        // As short as the window's log during a search: a log that fills its view scrolls at
        // each line.
        SetWindowTextW(edit, L"");
        const Clock::time_point started = Clock::now();
        for (int pass = 0; pass < 2; ++pass)
            for (const std::wstring& path : paths) BareProbe(path, edit);
        rounds.push_back(Ms(Clock::now() - started) / double(2 * paths.size()));
    }
    DestroyWindow(window);
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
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
    std::vector<std::pair<Clock::time_point, Clock::duration>> opens;
    opens.reserve(4 * ports);
    form->ApdComPort->OnOpened.Add(
        [&] { opens.emplace_back(Clock::now(), form->TickWait().Waited()); });
    const Clock::time_point started = Clock::now();
    form->btnStart->Click();
    const Clock::duration all = Clock::now() - started;
    const Clock::duration work = all - form->TickWait().Waited();
    std::printf("search of %zu ports: %.1f ms, of which %.1f ms not waiting (%.2f ms a probe with"
                " the search's start and end shared out)\n",
                ports, Ms(all), Ms(work), Ms(work) / double(2 * ports));
    for (const String& line : boxes.Lines) std::printf("%s\n", line.c_str());
    std::vector<double> probes;
    for (std::size_t i = 1; i < opens.size(); ++i)
        if (i % ports != 0)
            probes.push_back(Ms(opens[i].first - opens[i - 1].first -
                                (opens[i].second - opens[i - 1].second)));
    if (probes.empty()) return 0;
    std::sort(probes.begin(), probes.end());
    const double own = probes[probes.size() / 2];
    std::vector<std::wstring> paths;
    for (const TRegistryValue& value : registry.Values())
        paths.push_back(L"\\\\.\\" + Wide(value.Data));
    const double floor = FloorMs(paths);
    std::printf("own cost: %.2f ms a probe\n", own);
    std::printf("each probe's, lowest first:");
    for (const double probe : probes) std::printf(" %.2f", probe);
    std::printf(" ms\n");
    std::printf("floor: %.2f ms a probe\n", floor);
    std::printf("own cost / floor: %.1f\n", own / floor);
    return 0;
}
