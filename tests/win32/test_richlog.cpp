// The status log's writing rules on the rich edit, as the Linux log has them
// (tests/qt/test_logview.cpp).

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include "richlog.h"
#include "transcript.h"
#include "win32peers.h"

namespace {

// The members are built in the order declared: the form first, the log inside it, then the edit
// handle taken from the log.
class RichLog : public testing::Test {
protected:
    TWin32FormPeer form{319, 421};
    TRichLog log{form.Handle()};
    HWND edit = log.Handle();

    // A small fixed view, so that the scrolling tests write past its bottom.
    void SetUp() override { MoveWindow(edit, 8, 8, 200, 80, TRUE); }
    // The transcript shows each line break as \n and coloured text between tags, as in
    // <red>found</red>.
    std::string Log() const { return Transcript(log.Runs()); }
    // Where the user puts the caret, or what the user selects.
    void Select(LONG start, LONG end) {
        CHARRANGE range{start, end};
        SendMessageW(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    }
    CHARRANGE Selection() const {
        CHARRANGE range{};
        SendMessageW(edit, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
        return range;
    }
    LONG Length() const {
        // Counted exactly, in UTF-16 characters (code page 1200), so it matches the character
        // positions the selection uses.
        GETTEXTLENGTHEX how{GTL_NUMCHARS | GTL_PRECISE, 1200};
        return LONG(SendMessageW(edit, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&how), 0));
    }
    bool EndShown() const {
        RECT view;
        GetClientRect(edit, &view);
        POINTL end{};
        // The position of the place after the last character; the end is shown when that point's y
        // lies within the client area.
        SendMessageW(edit, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&end), Length());
        return end.y >= view.top && end.y < view.bottom;
    }
};

struct TAddLineCase {
    const wchar_t* Before;  // written as a fragment first
    const wchar_t* Line;
    const char* After;
};

class AddLine : public RichLog, public testing::WithParamInterface<TAddLineCase> {};

// From the cases: after text that ends its line, AddLine writes the line and then a break; after
// text that does not, it writes a break and then the line, so "x" and "a" give "x\na" with no
// break after. Either way the caret ends at the end.
TEST_P(AddLine, BreaksTheLineOnlyWhereItMust) {
    log.SetSelText(GetParam().Before);
    log.AddLine(GetParam().Line);
    EXPECT_EQ(Log(), GetParam().After);
    EXPECT_EQ(Selection().cpMin, Length());
}

INSTANTIATE_TEST_SUITE_P(Cases, AddLine,
                         testing::Values(TAddLineCase{L"", L"a", "a\n"},
                                         TAddLineCase{L"x\r", L"a", "x\na\n"},
                                         TAddLineCase{L"x", L"a", "x\na"},
                                         TAddLineCase{L"x\r", L"", "x\n\n"},
                                         TAddLineCase{L"x", L"", "x\n"},
                                         TAddLineCase{L"", L"", "\n"}));

// The caret at the start does not move where AddLine writes.
TEST_F(RichLog, AddLineWritesAtTheEndWhateverTheCaret) {
    log.AddLine(L"one");
    log.AddLine(L"two");
    Select(0, 0);
    log.AddLine(L"three");
    EXPECT_EQ(Log(), "one\ntwo\nthree\n");
}

TEST_F(RichLog, FragmentGoesToTheCaretAndReplacesTheSelection) {
    log.SetSelText(L"  Looking on COM3");
    log.SetSelText(L"...nothing\r");
    EXPECT_EQ(Log(), "  Looking on COM3...nothing\n");
    Select(2, 9);  // "Looking"
    log.SetSelText(L"Searching");
    log.SetSelText(L"!\r\nx\ny");
    // The selected "Looking" is replaced, and \r\n and \n each became one line break.
    EXPECT_EQ(Log(), "  Searching!\nx\ny on COM3...nothing\n");
}

TEST_F(RichLog, ColourAppliesToTheNextTextAndNotToLineBreaks) {
    log.SetSelText(L"a");
    log.SetSelColor(clRed);
    // The red applies to "found" but not to the \r written with it: the break falls into the plain
    // run that follows.
    log.SetSelText(L"found\r");
    // After colour 0 the runs carry no colour at all.
    log.SetSelColor(0);
    log.SetSelText(L" ");
    log.AddLine(L"");
    log.AddLine(L"b");
    EXPECT_EQ(Log(), "a<red>found</red>\n \nb\n");
    const std::vector<TTextRun> runs{{"a", std::nullopt},
                                     {"found", clRed},
                                     {"\n \nb\n", std::nullopt}};
    EXPECT_EQ(log.Runs(), runs);
}

TEST_F(RichLog, ColourIsLostWhenTheCaretMoves) {
    log.SetSelText(L"ab");
    log.SetSelColor(clRed);
    // Moving the caret drops the pending red, so the "x" is written plain.
    Select(1, 1);
    log.SetSelText(L"x");
    EXPECT_EQ(Log(), "axb");
}

TEST_F(RichLog, ColourOfASelection) {
    log.SetSelText(L"abc");
    Select(1, 2);
    // With text selected, the colour goes to the selection itself and to nothing else.
    log.SetSelColor(0x00FF00);
    const std::vector<TTextRun> runs{{"a", std::nullopt}, {"b", 0x00FF00}, {"c", std::nullopt}};
    EXPECT_EQ(log.Runs(), runs);
}

TEST_F(RichLog, ClearEmptiesTheLogItsModifiedFlagAndItsColour) {
    log.SetSelText(L"typed by the user");
    EXPECT_TRUE(log.Modified());
    log.SetSelColor(clRed);
    log.Clear();
    EXPECT_EQ(Length(), 0);
    EXPECT_FALSE(log.Modified());
    // Plain: Clear also dropped the red set before it.
    log.SetSelText(L"x");
    EXPECT_EQ(Log(), "x");
}

TEST_F(RichLog, TheProgramsWritesAreNoUndoSteps) {
    log.AddLine(L"= Retrieving list of available COM ports: =");
    log.SetSelText(L"  Looking on COM3");
    // The program's writes leave nothing to undo, and an undo then changes nothing.
    EXPECT_FALSE(SendMessageW(edit, EM_CANUNDO, 0, 0));
    SendMessageW(edit, EM_UNDO, 0, 0);
    EXPECT_EQ(Log(), "= Retrieving list of available COM ports: =\n  Looking on COM3");
}

struct TUserEditCase {
    const char* Name;
    bool SelectAll;         // Ctrl+A first
    const wchar_t* Typed;   // then typed at the caret, which the run left at the end
};

class UserEdit : public RichLog, public testing::WithParamInterface<TUserEditCase> {};

// A run's text is no undo step, but what the user then types is: undoing it all gives back exactly
// what the program wrote, and redoing it all gives back the edit.
TEST_P(UserEdit, IsUndoneBackToWhatTheProgramWrote) {
    log.Clear();
    log.BeginRun();
    log.AddLine(L"= Retrieving list of available COM ports: =");
    log.SetSelColor(clRed);
    log.SetSelText(L"Scan tool on COM3");
    log.SetSelColor(0);
    log.SetSelText(L"\r  Looking on COM3");
    log.SetSelText(L"...nothing\r");
    log.EndRun();
    const std::string written = Log();
    ASSERT_EQ(written, "= Retrieving list of available COM ports: =\n<red>Scan tool on COM3</red>\n"
                       "  Looking on COM3...nothing\n");
    // Selecting from 0 to -1 selects everything, as Ctrl+A does.
    if (GetParam().SelectAll) Select(0, -1);
    // Backspace is a key the rich edit acts on as it goes down; the rest are characters typed.
    for (const wchar_t* key = GetParam().Typed; *key; ++key)
        SendMessageW(edit, *key == L'\b' ? WM_KEYDOWN : WM_CHAR, *key == L'\b' ? VK_BACK : *key, 0);
    const std::string edited = Log();
    ASSERT_NE(edited, written);

    // Back to what the program wrote, colours and all, and no further.
    EXPECT_TRUE(SendMessageW(edit, EM_CANUNDO, 0, 0));
    // As many steps as the user made, however the rich edit merges typing into them.
    for (int step = 0; step < 8 && SendMessageW(edit, EM_CANUNDO, 0, 0); ++step)
        SendMessageW(edit, EM_UNDO, 0, 0);
    // The bound of eight keeps the loop above finite; any undo still left here means the program's
    // writes were undoable.
    EXPECT_FALSE(SendMessageW(edit, EM_CANUNDO, 0, 0));
    EXPECT_EQ(Log(), written);
    for (int step = 0; step < 8 && SendMessageW(edit, EM_CANREDO, 0, 0); ++step)
        SendMessageW(edit, EM_REDO, 0, 0);
    EXPECT_EQ(Log(), edited);
}

INSTANTIATE_TEST_SUITE_P(Cases, UserEdit,
                         testing::Values(TUserEditCase{"EverythingTypedOver", true, L"x"},
                                         TUserEditCase{"TypedAtTheEnd", false, L"xy"},
                                         TUserEditCase{"TheProgramsTextErased", false, L"\b\b\b"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(RichLog, ARunIsReadOnlyAndWritesThroughACaretOfItsOwn) {
    log.AddLine(L"before");
    EXPECT_FALSE(log.ReadOnly());
    log.BeginRun();
    // A run makes the edit read-only to the user until EndRun.
    EXPECT_TRUE(log.ReadOnly());
    log.SetSelText(L"  Looking on COM3");
    // The user clicks into the first line, and types: the click moves only the user's caret,
    // and the typing is refused.
    Select(2, 2);
    // Refused while read-only; the next write still goes after "COM3", not to the user's caret.
    SendMessageW(edit, WM_CHAR, L'!', 0);
    log.SetSelText(L"...nothing\r");
    EXPECT_EQ(Log(), "before\n  Looking on COM3...nothing\n");
    log.EndRun();
    EXPECT_FALSE(log.ReadOnly());
}

TEST_F(RichLog, DuringARunTheViewFollowsTheWritingUnlessTheUserHoldsASelection) {
    ShowWindow(form.Handle(), SW_SHOW);
    // Writes one port's line in pieces, as a probe does, ending the line with \r.
    const auto probe = [this](int port) {
        log.SetSelText(L"  Looking on COM" + std::to_wstring(port));
        for (int dot = 0; dot < 3; ++dot) log.SetSelText(L".");
        log.SetSelText(L"nothing\r");
    };
    log.BeginRun();
    for (int port = 1; port <= 20; ++port) {
        probe(port);
        ASSERT_TRUE(EndShown()) << "COM" << port;
    }
    // A selection the user holds, say to copy it, stays where it is, and so does the view.
    const LONG line = LONG(SendMessageW(edit, EM_LINEINDEX, 2, 0));
    // The selection spans the third line, COM3's, without its break.
    const LONG lineEnd = line + LONG(SendMessageW(edit, EM_LINELENGTH, line, 0));
    Select(line, lineEnd);
    POINT top{0, 0};
    // Scrolled to the top, away from the end, to see whether the next write brings the view back.
    SendMessageW(edit, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&top));
    probe(21);
    POINT scrolled{};
    SendMessageW(edit, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scrolled));
    EXPECT_EQ(scrolled.y, 0);
    EXPECT_EQ(Selection().cpMin, line);
    EXPECT_EQ(Selection().cpMax, lineEnd);
    // Once let go, the view is back with the writing.
    Select(line, line);
    probe(22);
    EXPECT_TRUE(EndShown());
    log.EndRun();
    EXPECT_TRUE(Log().ends_with("  Looking on COM22...nothing\n"));
}

LRESULT CALLBACK CountPaints(HWND window, UINT message, WPARAM w, LPARAM l, UINT_PTR /*id*/,
                             DWORD_PTR count) {
    // The subclass's reference data is the address of the test's counter.
    if (message == WM_PAINT) ++*reinterpret_cast<int*>(count);
    return DefSubclassProc(window, message, w, l);
}

// The rich edit repaints its whole view within a write that scrolls it, which takes tens of
// milliseconds under Wine: the log leaves that to the message loop.
TEST_F(RichLog, ALineThatScrollsAFullViewIsDrawnByTheMessageLoop) {
    ShowWindow(form.Handle(), SW_SHOW);
    for (int line = 1; line <= 20; ++line) log.AddLine(L"line " + std::to_wstring(line));
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    // Paints from the earlier lines are delivered first, so only the writes below are counted.
    int paints = 0;
    ASSERT_TRUE(SetWindowSubclass(edit, CountPaints, 1, reinterpret_cast<DWORD_PTR>(&paints)));
    log.SetSelText(L"  Looking on COM1...nothing\r");
    log.AddLine(L"End of search.");
    // The writes scrolled the view without painting it; the paint waits in the queue.
    EXPECT_EQ(paints, 0);
    EXPECT_TRUE(EndShown());
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    // Dispatching the queue draws it.
    EXPECT_GT(paints, 0);
    // Removed before paints, which the subclass points at, goes out of scope.
    RemoveWindowSubclass(edit, CountPaints, 1);
    EXPECT_TRUE(Log().ends_with("line 20\n  Looking on COM1...nothing\nEnd of search.\n"));
}

}  // namespace
