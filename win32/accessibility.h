#pragma once
// What assistive technology says a window is and does, beyond its own text.

#include <windows.h>

#include "sysutils.h"

struct IAccPropServices;

// The names and descriptions that screen readers say, given through Microsoft Active
// Accessibility's dynamic annotation: a push button's name is its caption, and a rich edit has
// none of its own, so a name given here is the only one a log gets. One for each form, on the
// GUI thread; silent where the system takes no annotations (Wine's service answers E_NOTIMPL).
class TAnnotations {
public:
    TAnnotations();
    ~TAnnotations();
    TAnnotations(const TAnnotations&) = delete;
    TAnnotations& operator=(const TAnnotations&) = delete;

    void Set(HWND window, const String& name, const String& description);
    // Makes `window` a live region whose news interrupts what a screen reader is saying
    // (UI Automation's LiveSetting, Assertive), for NotifyLiveRegion.
    void MarkAssertive(HWND window);

private:
    bool FCom = false;  // COM started here, to be ended here
    IAccPropServices* FService = nullptr;
};

// Tells assistive technology that `window`'s text changed: a quiet change, or news worth
// interrupting for.
void NotifyNameChanged(HWND window);
void NotifyLiveRegion(HWND window);
