#include "winmessageloop.h"

#include <timeapi.h>

#include <algorithm>

#include "sysutils.h"
#include "wintext.h"

namespace {

// MinGW-w64's headers lack it; Windows 10 1803 and later take it.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
#endif

constexpr wchar_t kWindowClass[] = L"Orvinto.MessageLoop";
constexpr wchar_t kDialogKeys[] = L"Orvinto.DialogKeys";
constexpr UINT kRunPosted = WM_APP + 1;

HINSTANCE Instance() {
    return GetModuleHandleW(nullptr);
}

}  // namespace

TWin32MessageLoop::TWin32MessageLoop() {
    // A high-resolution timer ends a wait within a millisecond of its deadline; a plain one
    // only at the system's tick (15.6 ms) unless the tick is raised, which the old Windows that
    // lack the first then do for this process while the loop lives.
    FTimer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                    TIMER_ALL_ACCESS);
    FHighResolution = FTimer != nullptr;
    if (!FTimer) {
        FTimer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        if (FTimer) timeBeginPeriod(1);
    }
    if (!FTimer) throw Exception("Cannot start a timer: " + SystemMessage(GetLastError()));

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = Instance();
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass);  // fails harmlessly for a second loop: the class is there
    // A message-only window: the posted calls come to it in the queue's order.
    FWindow = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              Instance(), this);
    if (!FWindow) {
        const DWORD error = GetLastError();
        CloseHandle(FTimer);
        throw Exception("Cannot start the message loop: " + SystemMessage(error));
    }
}

TWin32MessageLoop::~TWin32MessageLoop() {
    DestroyWindow(FWindow);
    if (!FHighResolution) timeEndPeriod(1);
    CloseHandle(FTimer);
}

void TWin32MessageLoop::Run() {
    Wait(nullptr, nullptr);
}

void TWin32MessageLoop::Quit() {
    FQuitting = true;
    // A wait in progress that this call did not come from wakes and sees it.
    PostMessageW(FWindow, WM_NULL, 0, 0);
}

void TWin32MessageLoop::WaitUntil(TTime deadline) {
    Wait(&deadline, nullptr);
}

bool TWin32MessageLoop::WaitFor(HANDLE object, TTime deadline) {
    return Wait(&deadline, object) == TWoken::Object;
}

void TWin32MessageLoop::ProcessMessages() {
    Pump();
}

void TWin32MessageLoop::Post(std::function<void()> call) {
    FPosted.push_back(std::move(call));
    PostMessageW(FWindow, kRunPosted, 0, 0);
}

bool TWin32MessageLoop::EndRequested() const {
    return FQuitting;
}

void TWin32MessageLoop::Watch(HANDLE object, std::function<void()> signalled) {
    Unwatch(object);
    FWatches.push_back({object, std::move(signalled)});
}

void TWin32MessageLoop::Unwatch(HANDLE object) {
    std::erase_if(FWatches, [object](const TWatch& watch) { return watch.Object == object; });
}

void TWin32MessageLoop::UseDialogKeys(HWND window) {
    SetPropW(window, kDialogKeys, reinterpret_cast<HANDLE>(1));
}

TWin32MessageLoop::TWoken TWin32MessageLoop::Wait(const TTime* deadline, HANDLE object) {
    for (;;) {
        if (FQuitting) return TWoken::Quit;
        if (deadline && std::chrono::steady_clock::now() >= *deadline) return TWoken::Deadline;
        // The timer first, then the object waited for, then the watched ones: the lowest index
        // signalled is the one reported.
        std::vector<HANDLE> handles;
        if (deadline) {
            // Set again only for another deadline, or once it went off before its deadline by
            // the clock the deadline is on.
            if (FArmed != *deadline) Arm(*deadline);
            handles.push_back(FTimer);
        }
        if (object) handles.push_back(object);
        const std::size_t watched = handles.size();
        for (const TWatch& watch : FWatches) handles.push_back(watch.Object);
        const DWORD count = DWORD(handles.size());
        // Input already seen but not yet taken by an earlier look counts as well: it is taken
        // below, however it came.
        const DWORD woken = MsgWaitForMultipleObjectsEx(count, handles.data(), INFINITE,
                                                        QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woken == WAIT_FAILED)
            throw Exception("Cannot wait for events: " + SystemMessage(GetLastError()));
        const DWORD index = woken - WAIT_OBJECT_0;
        if (deadline && index == 0) FArmed.reset();
        if (index == count) {
            Pump();
        } else if (object && index == watched - 1) {
            return TWoken::Object;
        } else if (index >= watched && index < count) {
            // Copied: the call may stop watching, and so free what it runs in.
            const HANDLE signalled = handles[index];
            const auto found = std::find_if(FWatches.begin(), FWatches.end(), [&](const TWatch& w) {
                return w.Object == signalled;
            });
            if (found != FWatches.end()) {
                const std::function<void()> call = found->Signalled;
                call();
            }
            // The queue is the last handle, and so the last answered: a port whose data never
            // stops would otherwise keep the window from painting and from its input.
            Pump();
        }
        // The timer: the deadline is looked at again, by the clock the deadline is on.
    }
}

// Relative to now, so that a change of the wall clock moves nothing.
void TWin32MessageLoop::Arm(TTime deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    const long long hundreds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count() / 100;
    LARGE_INTEGER due;
    due.QuadPart = -std::max(1LL, hundreds);
    FArmed.reset();
    if (!SetWaitableTimer(FTimer, &due, 0, nullptr, nullptr, FALSE))
        throw Exception("Cannot start a timer: " + SystemMessage(GetLastError()));
    FArmed = deadline;
}

void TWin32MessageLoop::Pump() {
    MSG message;
    while (!FQuitting && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Someone else's PostQuitMessage: the loop ends, and so does any loop outside it.
            FQuitting = true;
            PostQuitMessage(int(message.wParam));
            break;
        }
        const HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
        if (root && DialogKeys(root) && IsDialogMessageW(root, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// The window's property is asked once a window, a round trip to the server under Wine; the few
// top-level windows a program has are remembered, those gone forgotten as new ones come.
bool TWin32MessageLoop::DialogKeys(HWND root) {
    for (const TRoot& known : FRoots)
        if (known.Window == root) return known.DialogKeys;
    std::erase_if(FRoots, [](const TRoot& known) { return !IsWindow(known.Window); });
    FRoots.push_back({root, GetPropW(root, kDialogKeys) != nullptr});
    return FRoots.back().DialogKeys;
}

void TWin32MessageLoop::RunPosted() {
    if (FPosted.empty()) return;
    const std::function<void()> call = std::move(FPosted.front());
    FPosted.pop_front();
    call();
}

LRESULT CALLBACK TWin32MessageLoop::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* loop = reinterpret_cast<TWin32MessageLoop*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == kRunPosted && loop) {
        loop->RunPosted();
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}
