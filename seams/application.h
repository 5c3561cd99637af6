#pragma once
// The application object: its title, its boxes, the default report of a failure that leaves an
// event handler, its message loop, and the request to end that a closed main window or the
// platform makes.

#include <exception>

#include "classes.h"
#include "dialogs.h"
#include "messageloop.h"
#include "sysutils.h"

// "/usr/bin/orvinto.bin" gives "orvinto", "C:\Orvinto\ORVINTO.EXE" gives "Orvinto": the
// directory removed, the name cut at its first ".", every character after the first
// lower-cased (ASCII letters).
String TitleFromExeName(const String& exeName);

// The default error box's text: the message with "." appended when it is not empty and its last
// character sorts after ".".
String ErrorBoxText(const String& message);

class TApplication : public TComponent {
public:
    // An application that `owner` runs inside it, with boxes of its own, ends with `owner`.
    TApplication(TMessageLoop& loop, TDialogs& dialogs, const String& exeName,
                 const TApplication* owner = nullptr);

    // The full path of the program file, and the title taken from it.
    const String& ExeName() const { return FExeName; }
    const String& Title() const { return FTitle; }
    TMessageLoop& Loop() const { return FLoop; }

    // Runs the message loop until the application ends.
    void Run();
    void ProcessMessages();

    // Once the application is ending, boxes close at once and are not shown.
    void ShowMessage(const String& text);
    void ShowException(const std::exception& e);
    void ShowError(const String& caption, const String& text);

    // Runs an event handler; a failure that leaves it is reported in the default error box and
    // goes no further, so no exception ever crosses the platform's event loop.
    template <class Handler>
    void Dispatch(Handler&& handler) noexcept {
        try {
            handler();
        } catch (const std::exception& e) {
            ShowException(e);
        }
    }

    // Asks the application to end: waits in progress and later end at once, boxes are skipped,
    // and the message loop ends when control returns to it.
    void Terminate();
    // Whether the application is ending: asked to, or its owner is, or the platform asked.
    bool Terminated() const;

private:
    TMessageLoop& FLoop;
    TDialogs& FDialogs;
    String FExeName;
    String FTitle;
    const TApplication* FOwner;
    bool FTerminated = false;
};
