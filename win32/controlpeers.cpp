#include <windows.h>
#include <commctrl.h>
#include <windowsx.h>

#include <cstring>

#include "win32peers.h"
#include "wintext.h"

namespace {

HINSTANCE Instance() {
    return GetModuleHandleW(nullptr);
}

String TextOf(HWND window) {
    std::wstring text(std::size_t(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(window, text.data(), int(text.size()))));
    return Narrow(text);
}

HWND MakeChild(TWin32FormPeer& form, const wchar_t* windowClass, DWORD style) {
    const HWND child = CreateWindowExW(0, windowClass, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 0,
                                       0, form.Handle(), nullptr, Instance(), nullptr);
    if (!child) throw Exception("Cannot create a control: " + SystemMessage(GetLastError()));
    return child;
}

}  // namespace

TWin32ButtonPeer::TWin32ButtonPeer(TWin32FormPeer& form)
    : FForm(form), FButton(MakeChild(form, WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON)) {
    form.Adopt(FButton, [this](WORD code) {
        if (code == BN_CLICKED) Press();
    });
    SetWindowSubclass(FButton, Subclass, 0, reinterpret_cast<DWORD_PTR>(this));
}

TWin32ButtonPeer::~TWin32ButtonPeer() {
    RemoveWindowSubclass(FButton, Subclass, 0);
    FForm.Forget(FButton);
    DestroyWindow(FButton);
}

// A press of a disabled button, which a key handled elsewhere might still send, does nothing.
void TWin32ButtonPeer::Press() {
    if (IsWindowEnabled(FButton) && Clicked) Clicked();
}

void TWin32ButtonPeer::SetEnabled(bool enabled) {
    EnableWindow(FButton, enabled);
}

bool TWin32ButtonPeer::Enabled() const {
    return IsWindowEnabled(FButton);
}

void TWin32ButtonPeer::SetFocus() {
    FForm.Focus(FButton);
}

bool TWin32ButtonPeer::Focused() const {
    return GetFocus() == FButton;
}

void TWin32ButtonPeer::SetAccessibility(const String& name, const String& description) {
    FForm.Annotations().Set(FButton, name, description);
}

void TWin32ButtonPeer::SetCaption(const String& caption) {
    SetWindowTextW(FButton, Wide(caption).c_str());
}

String TWin32ButtonPeer::Caption() const {
    return TextOf(FButton);
}

// Drawn as the default button; Return presses it while it has the focus, as Space does.
void TWin32ButtonPeer::SetDefault(bool isDefault) {
    FDefault = isDefault;
    SendMessageW(FButton, BM_SETSTYLE, isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

// The button takes Return itself, rather than leaving it to the dialog keys, whose Return goes to
// whichever button is the dialog's default, or to IDOK.
LRESULT CALLBACK TWin32ButtonPeer::Subclass(HWND window, UINT message, WPARAM w, LPARAM l,
                                            UINT_PTR /*id*/, DWORD_PTR self) {
    auto* peer = reinterpret_cast<TWin32ButtonPeer*>(self);
    if (peer->FDefault) {
        if (message == WM_GETDLGCODE && l) {
            const auto* key = reinterpret_cast<const MSG*>(l);
            if (key->message == WM_KEYDOWN && key->wParam == VK_RETURN)
                return DefSubclassProc(window, message, w, l) | DLGC_WANTMESSAGE;
        }
        if (message == WM_KEYDOWN && w == VK_RETURN) {
            peer->Press();
            return 0;
        }
        if (message == WM_CHAR && w == L'\r') return 0;
    }
    return DefSubclassProc(window, message, w, l);
}

TWin32LabelPeer::TWin32LabelPeer(TWin32FormPeer& form)
    : FForm(form), FLabel(MakeChild(form, WC_STATICW, SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_NOTIFY)) {
    form.Adopt(FLabel);
}

TWin32LabelPeer::~TWin32LabelPeer() {
    if (FSelectable) RemoveWindowSubclass(FLabel, Subclass, 0);
    if (FTooltip) DestroyWindow(FTooltip);
    FForm.Forget(FLabel);
    DestroyWindow(FLabel);
}

void TWin32LabelPeer::SetEnabled(bool enabled) {
    EnableWindow(FLabel, enabled);
}

bool TWin32LabelPeer::Enabled() const {
    return IsWindowEnabled(FLabel);
}

void TWin32LabelPeer::SetFocus() {
    FForm.Focus(FLabel);
}

bool TWin32LabelPeer::Focused() const {
    return GetFocus() == FLabel;
}

void TWin32LabelPeer::SetAccessibility(const String& name, const String& description) {
    FForm.Annotations().Set(FLabel, name, description);
}

// Assistive technology reads the label again whenever it says something new; the form makes
// room for more lines when it needs them.
void TWin32LabelPeer::SetCaption(const String& caption) {
    SetWindowTextW(FLabel, Wide(caption).c_str());
    NotifyNameChanged(FLabel);
    FForm.Relayout();
    InvalidateRect(FLabel, nullptr, TRUE);
}

String TWin32LabelPeer::Caption() const {
    return TextOf(FLabel);
}

void TWin32LabelPeer::SetAlignment(TAlignment alignment) {
    FAlignment = alignment;
    Restyle();
}

void TWin32LabelPeer::SetWordWrap(bool wrap) {
    FWrap = wrap;
    Restyle();
    FForm.SetWraps(FLabel, wrap);
}

// A static control wraps centred and right-aligned text always; only left-aligned text can be
// kept on one line. It wraps as an edit control does: a word too long for the line, such as a
// by-id name joined by '_', is broken where the line ends rather than cut off at its edges.
void TWin32LabelPeer::Restyle() {
    LONG_PTR style =
        (GetWindowLongPtrW(FLabel, GWL_STYLE) & ~LONG_PTR(SS_TYPEMASK)) | SS_EDITCONTROL;
    style |= FAlignment == TAlignment::taCenter         ? SS_CENTER
             : FAlignment == TAlignment::taRightJustify ? SS_RIGHT
             : FWrap                                    ? SS_LEFT
                                                        : SS_LEFTNOWORDWRAP;
    SetWindowLongPtrW(FLabel, GWL_STYLE, style);
    InvalidateRect(FLabel, nullptr, TRUE);
}

void TWin32LabelPeer::SetHint(const String& hint) {
    if (!FTooltip) {
        FTooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                   WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, FForm.Handle(),
                                   nullptr, Instance(), nullptr);
        if (!FTooltip) return;
        // Long hints wrap rather than run across the screen.
        SendMessageW(FTooltip, TTM_SETMAXTIPWIDTH, 0, MulDiv(400, int(FForm.Scale() * 96), 96));
    }
    std::wstring text = Wide(hint);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = FForm.Handle();
    tool.uId = reinterpret_cast<UINT_PTR>(FLabel);
    tool.lpszText = text.data();
    if (hint.empty()) {
        if (FHinted) SendMessageW(FTooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        FHinted = false;
    } else if (FHinted) {
        SendMessageW(FTooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    } else {
        FHinted = SendMessageW(FTooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)) != 0;
    }
}

// A live region's change is what screen readers interrupt for.
void TWin32LabelPeer::Announce() {
    FForm.Annotations().MarkAssertive(FLabel);
    NotifyLiveRegion(FLabel);
}

// A static control has no selection of its own: once it is selectable it takes the focus, by
// Tab or a click, shows it with a focus rectangle, and copies its whole caption.
void TWin32LabelPeer::SetSelectable(bool selectable) {
    if (selectable == FSelectable) return;
    FSelectable = selectable;
    LONG_PTR style = GetWindowLongPtrW(FLabel, GWL_STYLE);
    style = selectable ? style | WS_TABSTOP : style & ~LONG_PTR(WS_TABSTOP);
    SetWindowLongPtrW(FLabel, GWL_STYLE, style);
    if (selectable)
        SetWindowSubclass(FLabel, Subclass, 0, reinterpret_cast<DWORD_PTR>(this));
    else
        RemoveWindowSubclass(FLabel, Subclass, 0);
    InvalidateRect(FLabel, nullptr, TRUE);
}

bool TWin32LabelPeer::Copy() const {
    std::wstring text = Wide(Caption());
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!memory) return false;
    if (void* locked = GlobalLock(memory)) {
        std::memcpy(locked, text.c_str(), bytes);
        GlobalUnlock(memory);
    }
    if (!OpenClipboard(FLabel)) {
        GlobalFree(memory);
        return false;
    }
    EmptyClipboard();
    const bool placed = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    CloseClipboard();
    if (!placed) GlobalFree(memory);  // the clipboard owns it only once placed
    return placed;
}

namespace {

constexpr UINT_PTR kCopyCommand = 1;

bool ControlDown() {
    return GetKeyState(VK_CONTROL) < 0;
}

}  // namespace

LRESULT CALLBACK TWin32LabelPeer::Subclass(HWND window, UINT message, WPARAM w, LPARAM l,
                                           UINT_PTR /*id*/, DWORD_PTR self) {
    const auto* peer = reinterpret_cast<const TWin32LabelPeer*>(self);
    switch (message) {
        case WM_COPY:
            peer->Copy();
            return 0;
        case WM_KEYDOWN:
            if (ControlDown() && (w == 'C' || w == VK_INSERT)) {
                peer->Copy();
                return 0;
            }
            break;
        case WM_CHAR:
            if (w == 0x03) return 0;  // Ctrl+C's character: copied at its key already
            break;
        case WM_LBUTTONDOWN:
            ::SetFocus(window);
            break;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            InvalidateRect(window, nullptr, TRUE);
            break;
        case WM_PAINT: {
            const LRESULT painted = DefSubclassProc(window, message, w, l);
            if (GetFocus() == window) {
                const HDC dc = GetDC(window);
                RECT client;
                GetClientRect(window, &client);
                DrawFocusRect(dc, &client);
                ReleaseDC(window, dc);
            }
            return painted;
        }
        case WM_CONTEXTMENU: {
            POINT at{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
            if (at.x == -1 && at.y == -1) {  // from the keyboard: at the label itself
                RECT place;
                GetWindowRect(window, &place);
                at = {place.left, place.top};
            }
            const HMENU menu = CreatePopupMenu();
            if (!menu) return 0;
            AppendMenuW(menu, MF_STRING, kCopyCommand, L"&Copy");
            const UINT chosen = UINT(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x,
                                                    at.y, 0, window, nullptr));
            DestroyMenu(menu);
            if (chosen == kCopyCommand) peer->Copy();
            return 0;
        }
        default:
            break;
    }
    return DefSubclassProc(window, message, w, l);
}
