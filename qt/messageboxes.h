#pragma once
// The boxes the window shows, as modal message boxes on the screen.

#include "dialogs.h"

class TMessageBoxes : public TDialogs {
public:
    void Message(const String& caption, const String& text) override;
    void Error(const String& caption, const String& text) override;
};
