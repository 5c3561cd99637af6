#pragma once
// The boxes the window shows, as modal message boxes on the screen.

#include "dialogs.h"

class TMessageBoxes : public TDialogs {
public:
    void Message(const QString& caption, const QString& text) override;
    void Error(const QString& caption, const QString& text) override;
};
