// The form and its controls on Win32, through the toolkit as the program uses them: placed by
// their anchors, the footer growing upwards, Tab and Return as in a dialog, closing, the boxes.

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "boxes.h"
#include "controls.h"
#include "forms.h"
#include "win32peers.h"
#include "winmessageloop.h"

namespace {

RECT ClientRectOf(HWND window) {
    RECT rect;
    GetClientRect(window, &rect);
    return rect;
}

// Where a control is in its form's client area.
RECT PlaceOf(const TControl& control) {
    const HWND window = Win32HandleOf(control.ControlPeer());
    RECT rect;
    GetWindowRect(window, &rect);
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// How many pixels of `width` by `height` that `draw` paints hold ink: another colour than the
// background, the colour most of them have.
template <typename Draw>
int InkOf(HDC like, int width, int height, Draw draw) {
    const HDC memory = CreateCompatibleDC(like);
    const HBITMAP bitmap = CreateCompatibleBitmap(like, width, height);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    draw(memory);
    std::map<COLORREF, int> counts;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) ++counts[GetPixel(memory, x, y)];
    const int background =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->second;
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return width * height - background;
}

// The ink of a label's text as the label draws it, and as it is drawn on one line with room to
// spare: the same when the label shows every character.
std::pair<int, int> InkShownAndWhole(HWND label) {
    RECT client;
    GetClientRect(label, &client);
    std::wstring text(std::size_t(GetWindowTextLengthW(label)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(label, text.data(), int(text.size()))));
    const HDC screen = GetDC(label);
    const int shown = InkOf(screen, client.right, client.bottom, [label](HDC dc) {
        SendMessageW(label, WM_PRINTCLIENT, WPARAM(dc), PRF_CLIENT | PRF_ERASEBKGND);
    });
    const int whole = InkOf(screen, 4000, 100, [&](HDC dc) {
        RECT all{0, 0, 4000, 100};
        FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkMode(dc, TRANSPARENT);
        const HGDIOBJ font = SelectObject(dc, HFONT(SendMessageW(label, WM_GETFONT, 0, 0)));
        DrawTextW(dc, text.c_str(), int(text.size()), &all, DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, font);
    });
    ReleaseDC(label, screen);
    return {shown, whole};
}

// The main form's design (app/main.cpp), at 96 dpi and the usual text size, as under Wine.
class Form : public testing::Test {
protected:
    TWin32MessageLoop loop;
    TForm form{nullptr, 319, 421};
    TLabel* label = new TLabel(&form);
    TRichEdit* log = new TRichEdit(&form);
    TButton* start = new TButton(&form);
    HWND window = Win32HandleOf(form.Peer());
    int clicks = 0;

    void SetUp() override {
        form.SetMinClientSize(319, 160);
        label->SetBounds(0, 400, 321, 13);
        label->SetAnchors(akLeft | akRight | akBottom);
        label->SetAlignment(TAlignment::taCenter);
        label->SetWordWrap(true);
        log->SetBounds(8, 8, 303, 345);
        log->SetAnchors(akLeft | akTop | akRight | akBottom);
        log->SetTabOrder(0);
        start->SetBounds(127, 358, 75, 25);
        start->SetAnchors(akBottom);
        start->SetTabOrder(1);
        start->SetCaption("Start");
        start->SetDefault(true);
        start->OnClick = [this](TObject*) { ++clicks; };
    }
    // Resizes the window so that its client area is `width` by `height`.
    void ResizeClient(int width, int height) {
        RECT rect{0, 0, width, height};
        AdjustWindowRectEx(&rect, DWORD(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                           DWORD(GetWindowLongPtrW(window, GWL_EXSTYLE)));
        SetWindowPos(window, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOMOVE | SWP_NOZORDER);
    }
    // A key as the user presses it on the focused control, through the message loop.
    void Press(WPARAM key) {
        const HWND focus = GetFocus();
        PostMessageW(focus, WM_KEYDOWN, key, 1);
        PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
        loop.ProcessMessages();
    }
};

TEST_F(Form, PlacesTheDesignInTheMiddleOfTheScreen) {
    const RECT client = ClientRectOf(window);
    EXPECT_EQ(client.right, 319);
    EXPECT_EQ(client.bottom, 421);
    EXPECT_EQ(PlaceOf(*log).left, 8);
    EXPECT_EQ(PlaceOf(*log).top, 8);
    EXPECT_EQ(PlaceOf(*log).right, 311);
    EXPECT_EQ(PlaceOf(*log).bottom, 353);
    EXPECT_EQ(PlaceOf(*start).left, 127);
    EXPECT_EQ(PlaceOf(*start).top, 358);
    EXPECT_EQ(PlaceOf(*label).bottom, 413);
    RECT outer, work;
    GetWindowRect(window, &outer);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_NEAR(outer.left + outer.right, work.left + work.right, 1);
    EXPECT_NEAR(outer.top + outer.bottom, work.top + work.bottom, 1);
}

TEST_F(Form, ControlsFollowTheirAnchors) {
    ResizeClient(419, 521);
    // The log keeps its distance to every edge; Start stays at its distance to the bottom with
    // its centre in proportion; the footer keeps to the bottom and both sides.
    EXPECT_EQ(PlaceOf(*log).right, 411);
    EXPECT_EQ(PlaceOf(*log).bottom, 453);
    EXPECT_EQ(PlaceOf(*start).top, 458);
    EXPECT_EQ(PlaceOf(*start).left, 179);  // its centre, 164.5, times 419 / 319, less 37.5
    EXPECT_EQ(PlaceOf(*label).left, 0);
    EXPECT_EQ(PlaceOf(*label).right, 421);
    EXPECT_EQ(PlaceOf(*label).bottom, 513);
}

// Settings, Accessibility, Text size at 150 %, for the forms made meanwhile.
class TLargerText {
public:
    TLargerText() {
        RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &FKey,
                        nullptr);
        DWORD size = sizeof FWas;
        FHad = RegQueryValueExW(FKey, kValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&FWas),
                                &size) == ERROR_SUCCESS;
        const DWORD percent = 150;
        RegSetValueExW(FKey, kValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&percent),
                       sizeof percent);
    }
    ~TLargerText() {
        if (FHad)
            RegSetValueExW(FKey, kValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&FWas),
                           sizeof FWas);
        else
            RegDeleteValueW(FKey, kValue);
        RegCloseKey(FKey);
    }

private:
    static constexpr const wchar_t* kKey = L"Software\\Microsoft\\Accessibility";
    static constexpr const wchar_t* kValue = L"TextScaleFactor";
    HKEY FKey = nullptr;
    DWORD FWas = 100;
    bool FHad = false;
};

TEST(LargerText, TheDesignGrowsWithTheSystemsTextSize) {
    const TLargerText larger;
    TForm form(nullptr, 319, 421);
    auto* start = new TButton(&form);
    start->SetBounds(127, 358, 75, 25);
    start->SetAnchors(akBottom);
    const RECT client = ClientRectOf(Win32HandleOf(form.Peer()));
    EXPECT_EQ(client.right, 479);   // 319 × 1.5, rounded
    EXPECT_EQ(client.bottom, 632);  // 421 × 1.5
    EXPECT_EQ(PlaceOf(*start).left, 191);
    EXPECT_EQ(PlaceOf(*start).top, 537);
    EXPECT_EQ(PlaceOf(*start).right, 303);
    EXPECT_EQ(PlaceOf(*start).bottom, 575);
}

TEST_F(Form, NeverSmallerThanItsLeastClientSize) {
    MINMAXINFO limits{};
    SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    RECT least{0, 0, 319, 160};
    AdjustWindowRectEx(&least, DWORD(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                       DWORD(GetWindowLongPtrW(window, GWL_EXSTYLE)));
    EXPECT_EQ(limits.ptMinTrackSize.x, least.right - least.left);
    EXPECT_EQ(limits.ptMinTrackSize.y, least.bottom - least.top);
}

TEST_F(Form, AFooterThatNeedsMoreLinesGrowsUpwardsAndTheControlsAboveMakeRoom) {
    label->SetCaption("short");
    const RECT oneLine = PlaceOf(*label);
    const RECT logBefore = PlaceOf(*log);
    label->SetCaption(
        "COM101 is in use by another program: close it, then press Start again. Scan tool found on "
        "COM3 at 38400 and 9600 baud; COM7 at 9600 baud.");
    const RECT grown = PlaceOf(*label);
    const int growth = (grown.bottom - grown.top) - (oneLine.bottom - oneLine.top);
    EXPECT_GT(growth, 0);
    EXPECT_EQ(grown.bottom, 413);
    EXPECT_EQ(PlaceOf(*log).bottom, logBefore.bottom - growth);
    EXPECT_EQ(PlaceOf(*start).top, 358 - growth);
    label->SetCaption("short");
    EXPECT_EQ(PlaceOf(*label).top, oneLine.top);
}

// A by-id name with its adapter's 32-digit serial number has no space to break at: it is broken
// where the line ends, so that every character is shown, none cut off at the footer's edges.
TEST_F(Form, AFooterBreaksALongNameWhereItsLineEnds) {
    label->SetCaption(
        "Scan tool found on COM101 (/dev/ttyUSB0, /dev/serial/by-id/usb-Silicon_Labs_CP2102N_USB_"
        "to_UART_Bridge_Controller_8a6b2f0e1c3d4e5f9a7b6c5d4e3f2a1b-if00-port0) at 38400 baud.");
    form.Show();
    const auto [shown, whole] = InkShownAndWhole(Win32HandleOf(label->ControlPeer()));
    EXPECT_GT(whole, 1000);
    EXPECT_NEAR(shown, whole, whole / 50) << "of " << whole << " pixels of ink";
    EXPECT_EQ(PlaceOf(*label).bottom, 413);
}

TEST_F(Form, TabMovesBetweenLogAndStartAndReturnOrSpacePressesStart) {
    form.Show();
    log->SetFocus();
    ASSERT_TRUE(log->Focused());
    Press(VK_TAB);
    EXPECT_TRUE(start->Focused());
    Press(VK_RETURN);
    EXPECT_EQ(clicks, 1);
    Press(VK_SPACE);
    EXPECT_EQ(clicks, 2);
    start->SetEnabled(false);
    Press(VK_RETURN);
    EXPECT_EQ(clicks, 2);
    start->SetEnabled(true);
    start->SetFocus();
    Press(VK_TAB);
    EXPECT_TRUE(log->Focused());
    // Return in the log is the log's.
    Press(VK_RETURN);
    EXPECT_EQ(clicks, 2);
}

TEST_F(Form, FocusAskedForBeforeTheWindowShowsIsTakenWhenItDoes) {
    start->SetFocus();
    form.Show();
    EXPECT_TRUE(start->Focused());
}

TEST_F(Form, ClosingAsksTheFormAndHidesTheWindow) {
    int closing = 0;
    form.OnClose = [&closing](TObject*) { ++closing; };
    form.Show();
    EXPECT_TRUE(form.Visible());
    SendMessageW(window, WM_CLOSE, 0, 0);  // as the user's click on the close box
    EXPECT_EQ(closing, 1);
    EXPECT_FALSE(form.Visible());
}

TEST_F(Form, CaptionsAreUnicode) {
    form.SetCaption("Orvinto 1.0.0.5 — Prüfung");
    EXPECT_EQ(form.Caption(), "Orvinto 1.0.0.5 — Prüfung");
    wchar_t title[64];
    GetWindowTextW(window, title, 64);
    EXPECT_STREQ(title, L"Orvinto 1.0.0.5 \u2014 Pr\u00fcfung");
    EXPECT_EQ(start->Caption(), "Start");
}

TEST_F(Form, TheFootersHintIsATooltipThatGoesWhenEmpty) {
    const HWND tips = static_cast<TWin32LabelPeer&>(label->Peer()).Tooltip();
    EXPECT_EQ(tips, nullptr);
    label->SetHint("Rest the pointer on a COM port");
    const HWND made = static_cast<TWin32LabelPeer&>(label->Peer()).Tooltip();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(SendMessageW(made, TTM_GETTOOLCOUNT, 0, 0), 1);
    label->SetHint("");
    EXPECT_EQ(SendMessageW(made, TTM_GETTOOLCOUNT, 0, 0), 0);
}

// The accessibility events the process raised, as a screen reader's hook would see them.
std::vector<std::pair<DWORD, HWND>>* events = nullptr;

void CALLBACK Heard(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG, DWORD, DWORD) {
    if (events && object == OBJID_CLIENT) events->emplace_back(event, window);
}

TEST_F(Form, TheFooterTellsScreenReadersOfEachChangeAndAnnouncesItsNews) {
    std::vector<std::pair<DWORD, HWND>> heard;
    events = &heard;
    const HWINEVENTHOOK hook =
        SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_LIVEREGIONCHANGED, nullptr, Heard,
                        GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    const HWND footer = Win32HandleOf(label->ControlPeer());
    label->SetCaption("Looking on COM3 at 38400 baud…");
    label->Announce();
    loop.ProcessMessages();
    UnhookWinEvent(hook);
    events = nullptr;
    const auto said = [&](DWORD event) {
        return std::find(heard.begin(), heard.end(), std::pair(event, footer)) != heard.end();
    };
    EXPECT_TRUE(said(EVENT_OBJECT_NAMECHANGE));
    EXPECT_TRUE(said(EVENT_OBJECT_LIVEREGIONCHANGED));
}

// The clipboard's text, emptied after it is read; empty when it holds none.
std::wstring TakeClipboardText() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) return text;
    if (const HANDLE data = GetClipboardData(CF_UNICODETEXT))
        if (const auto* locked = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = locked;
            GlobalUnlock(data);
        }
    EmptyClipboard();
    CloseClipboard();
    return text;
}

// Chooses the first item of the popup menu, as a timer that runs inside the menu's loop finds it.
bool menuShown = false;
void CALLBACK ChooseFirstItem(HWND, UINT, UINT_PTR timer, DWORD) {
    const HWND menu = FindWindowW(L"#32768", nullptr);
    if (!menu || !IsWindowVisible(menu)) return;
    KillTimer(nullptr, timer);
    menuShown = true;
    PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
}

TEST_F(Form, ASelectableFooterIsReachedByTabAndCopiesItsWholeCaption) {
    const HWND footer = Win32HandleOf(label->ControlPeer());
    EXPECT_EQ(GetWindowLongPtrW(footer, GWL_STYLE) & WS_TABSTOP, 0);
    label->SetSelectable(true);
    label->SetTabOrder(2);
    label->SetCaption("Scan tool found on COM3 at 9600 baud.");
    const std::wstring caption = L"Scan tool found on COM3 at 9600 baud.";
    form.Show();
    start->SetFocus();
    Press(VK_TAB);
    EXPECT_TRUE(label->Focused());
    Press(VK_TAB);
    EXPECT_TRUE(log->Focused());

    TakeClipboardText();
    label->SetFocus();
    BYTE keys[256];
    ASSERT_TRUE(GetKeyboardState(keys));
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    for (const WPARAM key : {WPARAM('C'), WPARAM(VK_INSERT)}) {
        Press(key);
        EXPECT_EQ(TakeClipboardText(), caption) << "key " << key;
    }
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    Press('C');  // without Ctrl, nothing
    EXPECT_EQ(TakeClipboardText(), L"");

    SendMessageW(footer, WM_COPY, 0, 0);
    EXPECT_EQ(TakeClipboardText(), caption);

    menuShown = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, ChooseFirstItem);
    SendMessageW(footer, WM_CONTEXTMENU, WPARAM(footer), MAKELPARAM(-1, -1));
    KillTimer(nullptr, timer);
    EXPECT_TRUE(menuShown);
    EXPECT_EQ(TakeClipboardText(), caption);
}

// What a box shows, as a timer that runs inside the box's own loop finds it.
struct TSeenBox {
    HWND Owner = nullptr;
    bool OwnerEnabled = true;
    bool Found = false;
};
TSeenBox* seen = nullptr;

void CALLBACK AnswerBox(HWND, UINT, UINT_PTR timer, DWORD) {
    const HWND box = FindWindowW(L"#32770", L"orvinto");
    if (!box) return;
    KillTimer(nullptr, timer);
    seen->Found = true;
    seen->Owner = GetWindow(box, GW_OWNER);
    seen->OwnerEnabled = IsWindowEnabled(seen->Owner);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
}

TEST_F(Form, ABoxBelongsToTheWindowWhichWaitsForIt) {
    form.Show();
    TWin32Boxes boxes;
    for (const bool error : {false, true}) {
        TSeenBox box;
        seen = &box;
        SetTimer(nullptr, 0, 50, AnswerBox);
        if (error)
            boxes.Error("orvinto", "Device read error");
        else
            boxes.Message("orvinto", "COM Port Closed");
        EXPECT_TRUE(box.Found);
        EXPECT_EQ(box.Owner, window);
        EXPECT_FALSE(box.OwnerEnabled);
        EXPECT_TRUE(IsWindowEnabled(window));
    }
    seen = nullptr;
}

}  // namespace
