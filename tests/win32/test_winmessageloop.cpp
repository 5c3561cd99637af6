// The message loop: its waits end at their deadline and not before, deliver messages, posted
// calls and watched objects meanwhile, and end at once when the loop is told to quit.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <vector>

#include "winmessageloop.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A window that counts the messages it is sent through the queue.
class TCounter {
public:
    // Each counter registers the class again; a second registration fails but the class stays
    // registered, so the window is still created.
    TCounter() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM w, LPARAM l) -> LRESULT {
            if (message == WM_APP)
                ++*reinterpret_cast<int*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            return DefWindowProcW(window, message, w, l);
        };
        windowClass.lpszClassName = L"Orvinto.Test.Counter";
        RegisterClassW(&windowClass);
        // HWND_MESSAGE makes a message-only window: it takes posted messages and nothing is drawn.
        Window = CreateWindowW(windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                               nullptr, nullptr, nullptr);
        // The window procedure counts through this address, so a WM_APP is only counted once it is
        // set.
        SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&Count));
    }
    ~TCounter() { DestroyWindow(Window); }
    HWND Window;
    int Count = 0;
};

TEST(MessageLoop, AWaitEndsAtItsDeadlineAndNotBefore) {
    TWin32MessageLoop loop;
    // A deadline already past (-5) or now (0) must return, and later ones must not return early.
    for (const milliseconds wait : {milliseconds(-5), milliseconds(0), milliseconds(1),
                                    milliseconds(55), milliseconds(110)}) {
        const Clock::time_point deadline = Clock::now() + wait;
        loop.WaitUntil(deadline);
        EXPECT_GE(Clock::now(), deadline) << wait.count() << " ms";
    }
    // Reaching a deadline is no request to end.
    EXPECT_FALSE(loop.EndRequested());
}

TEST(MessageLoop, MessagesAndPostedCallsAreDeliveredDuringAWaitInTheirOrder) {
    TWin32MessageLoop loop;
    TCounter counter;
    std::vector<int> calls;
    PostMessageW(counter.Window, WM_APP, 0, 0);
    loop.Post([&] { calls.push_back(1); });
    loop.Post([&] {
        calls.push_back(2);
        // Posted from a posted call: later again, not inside this one.
        loop.Post([&] { calls.push_back(4); });
        calls.push_back(3);
    });
    // Posting runs nothing until the loop is waited on.
    EXPECT_TRUE(calls.empty());
    loop.WaitUntil(Clock::now() + milliseconds(55));
    EXPECT_EQ(counter.Count, 1);
    // The call posted from within call 2 runs only after call 2 returns, so 3 comes before 4.
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 3, 4}));
}

TEST(MessageLoop, ProcessMessagesDeliversWhatIsWaitingAndReturns) {
    TWin32MessageLoop loop;
    TCounter counter;
    bool called = false;
    PostMessageW(counter.Window, WM_APP, 0, 0);
    loop.Post([&] { called = true; });
    // With no deadline, it delivers what is already queued and returns.
    loop.ProcessMessages();
    EXPECT_EQ(counter.Count, 1);
    EXPECT_TRUE(called);
}

// The watchdog against a wait that does not end is ctest's timeout.
TEST(MessageLoop, QuitEndsTheWaitInProgressRunAndEveryLaterWait) {
    TWin32MessageLoop loop;
    loop.Post([&] { loop.Quit(); });
    // The posted Quit ends this hour-long wait at once.
    loop.WaitUntil(Clock::now() + std::chrono::hours(1));
    EXPECT_TRUE(loop.EndRequested());
    // After Quit, the next wait, Run and WaitFor all return at once; WaitFor reports false, as its
    // event is never set.
    loop.WaitUntil(Clock::now() + std::chrono::hours(1));
    loop.Run();
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_FALSE(loop.WaitFor(never, Clock::now() + std::chrono::hours(1)));
    CloseHandle(never);
}

TEST(MessageLoop, RunDeliversUntilQuit) {
    TWin32MessageLoop loop;
    int calls = 0;
    loop.Post([&] { ++calls; });
    loop.Post([&] {
        ++calls;
        loop.Quit();
    });
    loop.Run();
    EXPECT_EQ(calls, 2);
}

TEST(MessageLoop, AnotherLoopsQuitMessageEndsItToo) {
    TWin32MessageLoop loop;
    PostQuitMessage(3);
    // A WM_QUIT from elsewhere ends the wait as Quit does.
    loop.WaitUntil(Clock::now() + std::chrono::hours(1));
    EXPECT_TRUE(loop.EndRequested());
    // It is left for the loops outside.
    MSG message;
    // Taken off here so that it ends no later test's loop.
    EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST(MessageLoop, AWatchedObjectIsAnsweredUntilItIsNoLongerWatched) {
    TWin32MessageLoop loop;
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    int signals = 0;
    loop.Watch(event, [&] {
        ++signals;
        // The event resets by hand only, so without this it would stay signalled.
        ResetEvent(event);
    });
    loop.Post([&] { SetEvent(event); });
    loop.WaitUntil(Clock::now() + milliseconds(55));
    EXPECT_EQ(signals, 1);
    loop.Unwatch(event);
    // Unwatched, its signal calls nothing.
    SetEvent(event);
    loop.WaitUntil(Clock::now() + milliseconds(20));
    EXPECT_EQ(signals, 1);
    CloseHandle(event);
}

TEST(MessageLoop, WaitForEndsWithItsObjectOrItsDeadline) {
    TWin32MessageLoop loop;
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const Clock::time_point deadline = Clock::now() + milliseconds(55);
    // Never set, the wait runs to its deadline and reports false.
    EXPECT_FALSE(loop.WaitFor(event, deadline));
    EXPECT_GE(Clock::now(), deadline);
    loop.Post([&] { SetEvent(event); });
    // Set by a posted call during the wait, which then ends with true.
    EXPECT_TRUE(loop.WaitFor(event, Clock::now() + std::chrono::hours(1)));
    CloseHandle(event);
}

}  // namespace
