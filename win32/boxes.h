#pragma once
// The boxes the window shows, as Windows' message boxes, owned by the program's window so that it
// is disabled while one is up.

#include "dialogs.h"

class TWin32Boxes : public TDialogs {
public:
    void Message(const String& caption, const String& text) override;
    void Error(const String& caption, const String& text) override;
};
