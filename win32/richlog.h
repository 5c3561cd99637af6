#pragma once
// The status log on the screen: a rich edit (Msftedit.dll's RICHEDIT50W) with the four writing
// operations a search uses, written as the Linux log writes them (qt/logview.cpp). The user may
// edit it and undo those edits; what the program writes is no undo step.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "controls.h"
#include "graphics.h"

class TRichLog {
public:
    // Raises Exception when the rich edit cannot be made.
    explicit TRichLog(HWND parent);
    ~TRichLog();
    TRichLog(const TRichLog&) = delete;
    TRichLog& operator=(const TRichLog&) = delete;

    HWND Handle() const { return FEdit; }

    // Empties the log and its modified flag; new text takes the window's text colour.
    void Clear();
    // Writes at the end of the log, never at the caret: the text and a line break when the log is
    // empty or ends with a break; otherwise a break and then the text. The caret ends up at the
    // end.
    void AddLine(const std::wstring& text);
    // Replaces the selection, or inserts at the caret, and leaves the caret after the fragment.
    // A carriage return ends the line; so does a line feed, alone or after a carriage return.
    void SetSelText(const std::wstring& fragment);
    // Colours the selection, or with none, the text inserted next at the caret. 0 is the window's
    // own text colour.
    void SetSelColor(TColor color);
    bool Modified() const;

    // From BeginRun to EndRun the user can select, copy and scroll but not edit, and the writing
    // operations go through a caret of their own, which no click, selection or key moves.
    void BeginRun();
    void EndRun();
    bool ReadOnly() const;

    // The text as it stands, lines ending with "\n", in runs of the colour each was written in;
    // none for the window's own colour, and for the line breaks.
    std::vector<TTextRun> Runs() const;

private:
    struct TRange {
        LONG Start, End;
    };
    // A colour set for the text inserted next, at the caret where it was set.
    struct TInsertColor {
        LONG At;
        TColor Color;
    };
    HMODULE FLibrary;
    HWND FEdit;
    std::optional<TRange> FRunCaret;
    std::optional<TInsertColor> FInsertColor;

    TRange Caret() const;
    TRange Selection() const;
    void Select(TRange range) const;
    LONG Length() const;
    std::wstring TextIn(TRange range) const;
    std::optional<TColor> ColorOf(TRange range, bool* uniform = nullptr) const;
    void Color(std::optional<TColor> color) const;
    LONG Write(TRange at, const std::wstring& text, std::optional<TColor> color);
    void ForgetUndo() const;
    void MoveCaret(TRange to);
};
