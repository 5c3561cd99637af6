#pragma once
// The toolkit's message loop on Windows: the thread's message queue, read with PeekMessageW and
// dispatched, Tab and Return handled as in a dialog for the forms that ask for it. Every wait
// sleeps in MsgWaitForMultipleObjectsEx on the queue, a waitable timer set to the deadline and
// the kernel objects watched for the serial ports, so it wakes for a message, a port's I/O or
// the deadline, and for nothing else. Run waits the same way rather than in GetMessageW, so that
// the ports' events are answered between searches too.

#include <windows.h>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "messageloop.h"

class TWin32MessageLoop : public TMessageLoop {
public:
    // Raises Exception when the system cannot give it a timer or its window.
    TWin32MessageLoop();
    ~TWin32MessageLoop() override;
    TWin32MessageLoop(const TWin32MessageLoop&) = delete;
    TWin32MessageLoop& operator=(const TWin32MessageLoop&) = delete;

    void Run() override;
    void Quit() override;
    void WaitUntil(TTime deadline) override;
    void ProcessMessages() override;
    void Post(std::function<void()> call) override;
    bool EndRequested() const override;

    // Windows' own: calls `signalled` from the loop whenever `object` is signalled, until
    // Unwatch. The call must take the signal away (reset the event, start the next I/O), or it
    // is called again at once.
    void Watch(HANDLE object, std::function<void()> signalled);
    void Unwatch(HANDLE object);
    // Delivers events until `object` is signalled (true), or the deadline passes or the loop is
    // told to quit (false).
    bool WaitFor(HANDLE object, TTime deadline);

    // A top-level window whose keyboard is handled as a dialog's: Tab moves the focus, Return
    // goes to the focused push button. Asked for when the window is made, before its first
    // message: a loop asks each top-level window once and remembers the answer.
    static void UseDialogKeys(HWND window);

    // Whether the timer wakes to the deadline's microsecond, rather than to the system's tick.
    bool HighResolution() const { return FHighResolution; }

private:
    enum class TWoken { Deadline, Object, Quit };
    struct TWatch {
        HANDLE Object;
        std::function<void()> Signalled;
    };
    struct TRoot {
        HWND Window;
        bool DialogKeys;
    };

    HWND FWindow = nullptr;
    HANDLE FTimer = nullptr;
    bool FHighResolution = false;
    bool FQuitting = false;
    std::deque<std::function<void()>> FPosted;
    std::vector<TWatch> FWatches;
    std::vector<TRoot> FRoots;  // the top-level windows seen, and whether they use dialog keys
    std::optional<TTime> FArmed;  // the deadline the timer is set to, until it goes off

    TWoken Wait(const TTime* deadline, HANDLE object);
    void Arm(TTime deadline);
    void Pump();
    bool DialogKeys(HWND root);
    void RunPosted();
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
};
