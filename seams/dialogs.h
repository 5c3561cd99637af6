#pragma once
// The modal boxes the program shows: a seam, so that the screen answers them in the window, a
// test or a headless run answers them itself, and a terminal command writes them to stderr.

#include "sysutils.h"

class TDialogs {
public:
    virtual ~TDialogs() = default;
    // A plain message: no icon, one OK button that is the default and the cancel button.
    virtual void Message(const String& caption, const String& text) = 0;
    // An error report: the stop icon, one OK button.
    virtual void Error(const String& caption, const String& text) = 0;
};
