#include <windows.h>
#include <commctrl.h>

#include <algorithm>

#include "layout.h"
#include "winmessageloop.h"
#include "win32peers.h"
#include "wintext.h"

namespace {

constexpr wchar_t kFormClass[] = L"Orvinto.Form";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT;

HINSTANCE Instance() {
    return GetModuleHandleW(nullptr);
}

// The system's text size (Settings, Accessibility, Text size), 1 to 2.25: the design grows with
// it as it does with the DPI. Read once, when the form is made.
double TextScale() {
    DWORD percent = 100;
    DWORD size = sizeof percent;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Accessibility", L"TextScaleFactor",
                     RRF_RT_REG_DWORD, nullptr, &percent, &size) != ERROR_SUCCESS)
        return 1;
    return std::clamp(percent / 100.0, 1.0, 2.25);
}

BOOL CALLBACK FindForm(HWND window, LPARAM found) {
    wchar_t name[32];
    if (GetClassNameW(window, name, 32) && std::wstring_view(name) == kFormClass &&
        IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HWND Win32HandleOf(const TControlPeer& peer) {
    return dynamic_cast<const TWin32Peer&>(peer).Handle();
}

HWND ActiveForm() {
    const HWND active = GetActiveWindow();
    wchar_t name[32];
    if (active && GetClassNameW(active, name, 32) && std::wstring_view(name) == kFormClass)
        return active;
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindForm, reinterpret_cast<LPARAM>(&found));
    return found;
}

TWin32FormPeer::TWin32FormPeer(int clientWidth, int clientHeight)
    : FDesignWidth(clientWidth), FDesignHeight(clientHeight) {
    // The themed controls of common controls 6, and the tooltips.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = Instance();
    // The program's icon, resource 1, where the program has one.
    windowClass.hIcon = LoadIconW(Instance(), MAKEINTRESOURCEW(1));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kFormClass;
    RegisterClassExW(&windowClass);
    FWindow = CreateWindowExW(kExStyle, kFormClass, L"", kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, Instance(), this);
    if (!FWindow) throw Exception("Cannot create a window: " + SystemMessage(GetLastError()));
    TWin32MessageLoop::UseDialogKeys(FWindow);
    UseDpi(GetDpiForWindow(FWindow));

    // In the middle of its monitor's work area, as large as the design asks where it fits.
    const SIZE size = WindowSizeFor(FDesignWidth, FDesignHeight);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(FWindow, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    const int width = std::min<int>(size.cx, work.right - work.left);
    const int height = std::min<int>(size.cy, work.bottom - work.top);
    SetWindowPos(FWindow, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

TWin32FormPeer::~TWin32FormPeer() {
    DestroyWindow(FWindow);
    if (FFont) DeleteObject(FFont);
}

// The design's scale and the controls' font for `dpi`: the system's message font, as it is on
// that monitor.
void TWin32FormPeer::UseDpi(UINT dpi) {
    FDpi = dpi ? dpi : USER_DEFAULT_SCREEN_DPI;
    FScale = FDpi / double(USER_DEFAULT_SCREEN_DPI) * TextScale();
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    HFONT font = nullptr;
    if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, FDpi))
        font = CreateFontIndirectW(&metrics.lfMessageFont);
    if (!font) return;
    for (const auto& [child, command] : FCommands)
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (FFont) DeleteObject(FFont);
    FFont = font;
}

SIZE TWin32FormPeer::WindowSizeFor(int designWidth, int designHeight) const {
    RECT rect{0, 0, ScaledLength(designWidth, FScale), ScaledLength(designHeight, FScale)};
    AdjustWindowRectExForDpi(&rect, kStyle, FALSE, kExStyle, FDpi);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

void TWin32FormPeer::SetEnabled(bool enabled) {
    EnableWindow(FWindow, enabled);
}

bool TWin32FormPeer::Enabled() const {
    return IsWindowEnabled(FWindow);
}

void TWin32FormPeer::SetFocus() {
    SetForegroundWindow(FWindow);
}

bool TWin32FormPeer::Focused() const {
    return GetActiveWindow() == FWindow;
}

void TWin32FormPeer::SetAccessibility(const String& name, const String& description) {
    FAnnotations.Set(FWindow, name, description);
}

void TWin32FormPeer::SetCaption(const String& caption) {
    SetWindowTextW(FWindow, Wide(caption).c_str());
}

String TWin32FormPeer::Caption() const {
    std::wstring text(std::size_t(GetWindowTextLengthW(FWindow)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(FWindow, text.data(), int(text.size()))));
    return Narrow(text);
}

void TWin32FormPeer::SetMinClientSize(int width, int height) {
    FMinWidth = width;
    FMinHeight = height;
}

void TWin32FormPeer::Place(TControlPeer& child, const TRect& design, TAnchors anchors) {
    const HWND window = Win32HandleOf(child);
    const auto placed = std::find_if(FItems.begin(), FItems.end(),
                                     [window](const TItem& item) { return item.Window == window; });
    if (placed != FItems.end())
        *placed = {window, design, anchors};
    else
        FItems.push_back({window, design, anchors});
    Relayout();
}

// Tab follows the windows' Z order, which is set here to the order asked for.
void TWin32FormPeer::SetTabOrder(TControlPeer& child, int order) {
    const HWND window = Win32HandleOf(child);
    std::erase_if(FTabOrder, [window](const auto& entry) { return entry.second == window; });
    FTabOrder.emplace_back(order, window);
    std::stable_sort(FTabOrder.begin(), FTabOrder.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    HWND after = HWND_TOP;
    for (const auto& [position, control] : FTabOrder) {
        SetWindowPos(control, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        after = control;
    }
}

void TWin32FormPeer::Show() {
    ShowWindow(FWindow, SW_SHOWNORMAL);
    UpdateWindow(FWindow);
    if (FFocusWhenShown) ::SetFocus(FFocusWhenShown);
    FFocusWhenShown = nullptr;
}

void TWin32FormPeer::Close() {
    SendMessageW(FWindow, WM_CLOSE, 0, 0);
}

bool TWin32FormPeer::Visible() const {
    return IsWindowVisible(FWindow);
}

void TWin32FormPeer::Adopt(HWND child, std::function<void(WORD code)> command) {
    if (FFont) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
    FCommands[child] = std::move(command);
}

void TWin32FormPeer::Forget(HWND child) {
    FCommands.erase(child);
    FWrapping.erase(child);
    std::erase_if(FItems, [child](const TItem& item) { return item.Window == child; });
    std::erase_if(FTabOrder, [child](const auto& entry) { return entry.second == child; });
    if (FFocusWhenShown == child) FFocusWhenShown = nullptr;
    if (FLastFocus == child) FLastFocus = nullptr;
}

// A window not yet shown takes the focus when it shows, as the user then sees it.
void TWin32FormPeer::Focus(HWND child) {
    if (IsWindowVisible(FWindow))
        ::SetFocus(child);
    else
        FFocusWhenShown = child;
}

void TWin32FormPeer::SetWraps(HWND label, bool wraps) {
    if (wraps)
        FWrapping.insert(label);
    else
        FWrapping.erase(label);
    Relayout();
}

void TWin32FormPeer::Relayout() {
    RECT client;
    GetClientRect(FWindow, &client);
    const int width = client.right, height = client.bottom;
    const int designWidth = ScaledLength(FDesignWidth, FScale);
    const int designHeight = ScaledLength(FDesignHeight, FScale);
    const auto growing = std::find_if(FItems.begin(), FItems.end(), [this](const TItem& item) {
        return FWrapping.contains(item.Window) && (item.Anchors & akBottom) != 0 &&
               (item.Anchors & akTop) == 0;
    });
    const int growth = growing == FItems.end() ? 0 : Growth(*growing, width, height);
    // The controls above the growing label are placed as in a client area that much lower.
    HDWP positions = BeginDeferWindowPos(int(FItems.size()));
    for (const TItem& item : FItems) {
        TRect rect = AnchoredRect(Scaled(item.Design, FScale), item.Anchors, designWidth,
                                  designHeight, width, height - growth);
        if (growing != FItems.end() && item.Window == growing->Window) rect.Height += growth;
        // A control already in its place is left alone: moved, it would be drawn again.
        RECT now;
        GetWindowRect(item.Window, &now);
        MapWindowPoints(nullptr, FWindow, reinterpret_cast<POINT*>(&now), 2);
        if (now.left == rect.Left && now.top == rect.Top && now.right - now.left == rect.Width &&
            now.bottom - now.top == rect.Height)
            continue;
        if (positions)
            positions = DeferWindowPos(positions, item.Window, nullptr, rect.Left, rect.Top,
                                       rect.Width, rect.Height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (positions) EndDeferWindowPos(positions);
}

// How many pixels more than its place's height the label needs for its text, wrapped at the
// width its place has as the label wraps it (long words broken, as in an edit control).
int TWin32FormPeer::Growth(const TItem& item, int width, int height) const {
    const TRect rect = AnchoredRect(Scaled(item.Design, FScale), item.Anchors,
                                    ScaledLength(FDesignWidth, FScale),
                                    ScaledLength(FDesignHeight, FScale), width, height);
    std::wstring text(std::size_t(GetWindowTextLengthW(item.Window)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(item.Window, text.data(), int(text.size()))));
    if (text.empty()) return 0;
    const HDC dc = GetDC(item.Window);
    const HGDIOBJ old = SelectObject(dc, FFont ? FFont : GetStockObject(DEFAULT_GUI_FONT));
    RECT needed{0, 0, rect.Width, 0};
    DrawTextW(dc, text.c_str(), int(text.size()), &needed,
              DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_CENTER);
    SelectObject(dc, old);
    ReleaseDC(item.Window, dc);
    return std::max(0, int(needed.bottom) - rect.Height);
}

LRESULT TWin32FormPeer::Message(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_COMMAND: {
            const auto command = FCommands.find(reinterpret_cast<HWND>(l));
            if (l && command != FCommands.end() && command->second) command->second(HIWORD(w));
            return 0;
        }
        case WM_SIZE:
            Relayout();
            return 0;
        case WM_GETMINMAXINFO: {
            if (FMinWidth <= 0 && FMinHeight <= 0) break;
            const SIZE least = WindowSizeFor(FMinWidth, FMinHeight);
            auto* limits = reinterpret_cast<MINMAXINFO*>(l);
            limits->ptMinTrackSize = {least.cx, least.cy};
            return 0;
        }
        case WM_DPICHANGED: {
            // Moved to a monitor of another DPI: the design at its new scale, where Windows
            // suggests.
            UseDpi(HIWORD(w));
            const auto* suggested = reinterpret_cast<const RECT*>(l);
            SetWindowPos(FWindow, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            Relayout();
            return 0;
        }
        case WM_ACTIVATE:
            // The focus comes back to the control that had it, as in a dialog.
            if (LOWORD(w) == WA_INACTIVE) {
                const HWND focus = GetFocus();
                if (focus && IsChild(FWindow, focus)) FLastFocus = focus;
            } else if (FLastFocus) {
                ::SetFocus(FLastFocus);
                return 0;
            }
            break;
        case WM_NEXTDLGCTL: {
            // Tab and Shift+Tab, as the dialog keys ask for them (Wine's IsDialogMessageW sends
            // this to any window, and only a dialog's own procedure answers it).
            HWND next = reinterpret_cast<HWND>(w);
            if (!LOWORD(l)) next = GetNextDlgTabItem(FWindow, GetFocus(), w != 0);
            if (next) ::SetFocus(next);
            return 0;
        }
        case WM_QUERYENDSESSION:
            // Logging off ends a search at once, as closing the window does.
            if (Closing) Closing();
            return TRUE;
        case WM_CLOSE:
            // Hidden rather than destroyed: a search that is ending still writes to its log.
            if (Closing) Closing();
            ShowWindow(FWindow, SW_HIDE);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(FWindow, message, w, l);
}

LRESULT CALLBACK TWin32FormPeer::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
        auto* peer = static_cast<TWin32FormPeer*>(create->lpCreateParams);
        peer->FWindow = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(peer));
    }
    auto* peer = reinterpret_cast<TWin32FormPeer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!peer || message == WM_NCDESTROY) {
        if (peer) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return DefWindowProcW(window, message, w, l);
    }
    return peer->Message(message, w, l);
}
