#include "richlog.h"

#include <richedit.h>

#include <algorithm>
#include <optional>

#include "sysutils.h"
#include "wintext.h"

namespace {

// Tab moves the focus on, as it does everywhere else in the window, rather than typing a tab
// into the log. A plain subclass, the edit's own procedure kept in its user data: the common
// controls' SetWindowSubclass finds its chain through a window property at every message, which
// Wine asks its server for.
LRESULT CALLBACK TabMovesFocus(HWND window, UINT message, WPARAM w, LPARAM l) {
    const auto edit = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_USERDATA));
    const LRESULT result = CallWindowProcW(edit, window, message, w, l);
    return message == WM_GETDLGCODE ? result & ~LRESULT(DLGC_WANTTAB) : result;
}

std::wstring Paragraphs(const std::wstring& text) {
    std::wstring lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
        lines += text[i] == L'\n' ? L'\r' : text[i];
    }
    return lines;
}

// The log drawn by the message loop once the scope ends, rather than at each change within it.
class TDrawingOff {
public:
    explicit TDrawingOff(HWND edit) : FEdit(edit) { SendMessageW(FEdit, WM_SETREDRAW, FALSE, 0); }
    ~TDrawingOff() {
        SendMessageW(FEdit, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(FEdit, nullptr, TRUE);
    }
    TDrawingOff(const TDrawingOff&) = delete;
    TDrawingOff& operator=(const TDrawingOff&) = delete;

private:
    HWND FEdit;
};

// Keeps the view where the user has it while the log's selection is used for writing.
class TViewKept {
public:
    explicit TViewKept(HWND edit) : FEdit(edit), FDrawing(edit) {
        SendMessageW(FEdit, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&FScroll));
    }
    ~TViewKept() { SendMessageW(FEdit, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&FScroll)); }
    TViewKept(const TViewKept&) = delete;
    TViewKept& operator=(const TViewKept&) = delete;

private:
    HWND FEdit;
    TDrawingOff FDrawing;  // back on after the view is put back
    POINT FScroll{};
};

// Whether writing `text` at the end takes the log past the bottom of its view, and so scrolls it:
// its lines below the last line's top, a line as high as the last line is below the one before.
bool Scrolls(HWND edit, const std::wstring& text) {
    const auto breaks = std::count(text.begin(), text.end(), L'\r');
    const LRESULT lines = SendMessageW(edit, EM_GETLINECOUNT, 0, 0);
    if (breaks == 0 || lines < 2) return false;
    const auto top = [edit](LRESULT line) {
        POINTL point{};
        SendMessageW(edit, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&point),
                     SendMessageW(edit, EM_LINEINDEX, WPARAM(line), 0));
        return point.y;
    };
    const LONG last = top(lines - 1);
    RECT view{};
    SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&view));
    return last + LONG(breaks + 1) * (last - top(lines - 2)) > view.bottom;
}

// A write that scrolls the view has the rich edit repaint all of it before the write returns:
// under Wine 25-55 ms a line once the log fills its view. With its drawing off meanwhile, the
// view is repainted by the message loop instead, as after any other change.
std::optional<TDrawingOff> DrawnLater(HWND edit, const std::wstring& text) {
    if (!Scrolls(edit, text)) return std::nullopt;
    return std::optional<TDrawingOff>(std::in_place, edit);
}

}  // namespace

TRichLog::TRichLog(HWND parent) : FLibrary(LoadLibraryW(L"Msftedit.dll")) {
    FEdit = CreateWindowExW(WS_EX_CLIENTEDGE, MSFTEDIT_CLASS, L"",
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE |
                                ES_AUTOVSCROLL | ES_DISABLENOSCROLL,
                            0, 0, 0, 0, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!FEdit) {
        const DWORD error = GetLastError();
        if (FLibrary) FreeLibrary(FLibrary);
        throw Exception("Cannot create the log: " + SystemMessage(error));
    }
    // Lines wrap at the window's width: a vertical scroll bar only.
    SendMessageW(FEdit, EM_SETTARGETDEVICE, 0, 0);
    SetWindowLongPtrW(FEdit, GWLP_USERDATA, GetWindowLongPtrW(FEdit, GWLP_WNDPROC));
    SetWindowLongPtrW(FEdit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TabMovesFocus));
}

TRichLog::~TRichLog() {
    SetWindowLongPtrW(FEdit, GWLP_WNDPROC, GetWindowLongPtrW(FEdit, GWLP_USERDATA));
    DestroyWindow(FEdit);
    if (FLibrary) FreeLibrary(FLibrary);
}

void TRichLog::Clear() {
    SetWindowTextW(FEdit, L"");
    // A colour set for the old text does not carry over.
    FInsertColor.reset();
    if (FRunCaret) FRunCaret = TRange{0, 0};
    Select({0, 0});
    Color(std::nullopt);
    SendMessageW(FEdit, EM_SETMODIFY, FALSE, 0);
    ForgetUndo();
}

void TRichLog::AddLine(const std::wstring& text) {
    const LONG end = Length();
    const bool atLineStart = end == 0 || TextIn({end - 1, end}) == L"\r";
    const std::wstring line = Paragraphs(text);
    const std::wstring written = atLineStart ? line + L"\r" : L"\r" + line;
    const auto drawing = DrawnLater(FEdit, written);
    // Written in the colour of what it follows, as new text at the end is.
    MoveCaret({Write({end, end}, written, std::nullopt), 0});
}

void TRichLog::SetSelText(const std::wstring& fragment) {
    const std::wstring written = Paragraphs(fragment);
    const auto drawing = DrawnLater(FEdit, written);
    const TRange caret = Caret();
    std::optional<TColor> color;
    if (FInsertColor && caret.Start == caret.End && FInsertColor->At == caret.Start)
        color = FInsertColor->Color;
    const LONG after = Write(caret, written, color);
    // The caret carries the colour on, as it carries it in any editor.
    if (color) FInsertColor = TInsertColor{after, *color};
    MoveCaret({after, 0});
}

void TRichLog::SetSelColor(TColor color) {
    const TRange caret = Caret();
    if (caret.Start == caret.End) {
        FInsertColor = TInsertColor{caret.Start, color};
        return;
    }
    const TRange kept = Selection();
    TViewKept view(FEdit);
    Select(caret);
    Color(color == 0 ? std::nullopt : std::optional(color));
    Select(kept);
    ForgetUndo();
}

bool TRichLog::Modified() const {
    return SendMessageW(FEdit, EM_GETMODIFY, 0, 0) != 0;
}

void TRichLog::BeginRun() {
    FRunCaret = Selection();
    SendMessageW(FEdit, EM_SETREADONLY, TRUE, 0);
}

void TRichLog::EndRun() {
    FRunCaret.reset();
    SendMessageW(FEdit, EM_SETREADONLY, FALSE, 0);
}

bool TRichLog::ReadOnly() const {
    return (SendMessageW(FEdit, EM_GETOPTIONS, 0, 0) & ECO_READONLY) != 0;
}

std::vector<TTextRun> TRichLog::Runs() const {
    std::vector<TTextRun> runs;
    const auto add = [&runs](const std::wstring& text, std::optional<TColor> color) {
        if (text.empty()) return;
        const String narrow = Narrow(text);
        if (!runs.empty() && runs.back().Color == color)
            runs.back().Text += narrow;
        else
            runs.push_back({narrow, color});
    };
    const LONG length = Length();
    const TRange kept = Selection();
    TViewKept view(FEdit);
    for (LONG start = 0; start < length;) {
        const std::optional<TColor> color = ColorOf({start, start + 1});
        const auto same = [&](LONG end) {
            bool uniform = false;
            const std::optional<TColor> found = ColorOf({start, end}, &uniform);
            return uniform && found == color;
        };
        // Longer and longer stretches of one colour, then the exact end found between the
        // last that was and the first that was not.
        LONG end = start + 1, step = 1;
        while (end < length && same(std::min(length, end + step))) {
            end = std::min(length, end + step);
            step *= 2;
        }
        if (end < length) {
            LONG beyond = std::min(length, end + step);
            while (beyond - end > 1) {
                const LONG middle = end + (beyond - end) / 2;
                (same(middle) ? end : beyond) = middle;
            }
        }
        // Line breaks are no text of a colour.
        const std::wstring text = TextIn({start, end});
        std::size_t from = 0;
        for (std::size_t at; (at = text.find(L'\r', from)) != std::wstring::npos; from = at + 1) {
            add(text.substr(from, at - from), color);
            add(L"\n", std::nullopt);
        }
        add(text.substr(from), color);
        start = end;
    }
    Select(kept);
    return runs;
}

TRichLog::TRange TRichLog::Caret() const {
    return FRunCaret ? *FRunCaret : Selection();
}

TRichLog::TRange TRichLog::Selection() const {
    CHARRANGE range{};
    SendMessageW(FEdit, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    return {range.cpMin, range.cpMax};
}

void TRichLog::Select(TRange range) const {
    CHARRANGE selection{range.Start, range.End};
    SendMessageW(FEdit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&selection));
}

LONG TRichLog::Length() const {
    GETTEXTLENGTHEX how{GTL_NUMCHARS | GTL_PRECISE, 1200};
    return LONG(SendMessageW(FEdit, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&how), 0));
}

std::wstring TRichLog::TextIn(TRange range) const {
    std::wstring text(std::size_t(range.End - range.Start) + 1, L'\0');
    TEXTRANGEW request{{range.Start, range.End}, text.data()};
    text.resize(std::size_t(SendMessageW(FEdit, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&request))));
    return text;
}

// The colour of the text in `range`, none for the window's own; `uniform` tells whether all of
// it has that colour.
std::optional<TColor> TRichLog::ColorOf(TRange range, bool* uniform) const {
    Select(range);
    CHARFORMAT2W format{};
    format.cbSize = sizeof format;
    SendMessageW(FEdit, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    if (uniform) *uniform = (format.dwMask & CFM_COLOR) != 0;
    if (format.dwEffects & CFE_AUTOCOLOR) return std::nullopt;
    return TColor(format.crTextColor);
}

// Colours the selection, or the text typed next at an empty one; none is the window's colour,
// which follows the system's.
void TRichLog::Color(std::optional<TColor> color) const {
    CHARFORMAT2W format{};
    format.cbSize = sizeof format;
    format.dwMask = CFM_COLOR;
    format.dwEffects = color ? 0 : CFE_AUTOCOLOR;
    format.crTextColor = color ? COLORREF(*color) : 0;
    SendMessageW(FEdit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
}

// Replaces `at` with `text`, in `color` or else the colour of what it follows, and returns where
// the text ends. The selection is the user's again afterwards.
LONG TRichLog::Write(TRange at, const std::wstring& text, std::optional<TColor> color) {
    const TRange kept = Selection();
    // Only a selection the user holds keeps the view where it is; a caret alone follows the
    // writing.
    std::optional<TViewKept> view;
    if (kept.Start != kept.End) view.emplace(FEdit);
    if (at.End > at.Start) {
        Select(at);
        SendMessageW(FEdit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
    }
    const std::optional<TColor> inherited =
        at.Start > 0 ? ColorOf({at.Start - 1, at.Start}) : std::nullopt;
    Select({at.Start, at.Start});
    const std::optional<TColor> written = color ? (*color == 0 ? std::nullopt : color) : inherited;
    Color(written);
    SendMessageW(FEdit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    const LONG after = Selection().End;
    // The user's selection, moved along with the text it is in.
    const LONG moved = after - at.End;
    const auto shift = [&](LONG position) { return position >= at.End ? position + moved : position; };
    Select({shift(kept.Start), shift(kept.End)});
    ForgetUndo();
    return after;
}

// What the program writes is a record, not an edit of the user's: no undo step. Nor may the
// user's undo reach past it into text that has moved since, so the undo buffer goes with each
// write (as the rich edit empties it at a replacement it may not undo, said here for all the
// writes); the user's edits made after a run are undone and redone as in any editor.
void TRichLog::ForgetUndo() const {
    SendMessageW(FEdit, EM_EMPTYUNDOBUFFER, 0, 0);
}

// The caret moves to the end of what was written. During a run the view follows the writing,
// unless the user is holding a selection, say to copy it.
void TRichLog::MoveCaret(TRange to) {
    to.End = to.Start;
    if (FRunCaret) {
        FRunCaret = to;
        if (const TRange view = Selection(); view.Start != view.End) return;
    }
    Select(to);
    SendMessageW(FEdit, EM_SCROLLCARET, 0, 0);
}
