#pragma once
// The modal boxes the program shows. A seam, so that tests and tools can answer them without a
// screen, and the terminal commands can write them to stderr; TMessageBoxes is the real thing.

#include <QString>

class TDialogs {
public:
    virtual ~TDialogs() = default;
    // A plain message: no icon, one OK button.
    virtual void Message(const QString& caption, const QString& text) = 0;
    // An error report: stop icon, one OK button.
    virtual void Error(const QString& caption, const QString& text) = 0;
};
