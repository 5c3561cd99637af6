#include "portwatch.h"

#include <dbt.h>

#include <algorithm>
#include <cstddef>
#include <cwchar>
#include <cwctype>

#include "wintext.h"

namespace {

constexpr wchar_t kWindowClass[] = L"Orvinto.PortWatch";

// "COM" and a number from 1, in any letter case, as the serial device map names ports.
bool IsComName(std::wstring_view name) {
    if (name.size() < 4 || name.size() > 8) return false;
    const auto lower = [](wchar_t c) { return wchar_t(std::towlower(c)); };
    if (lower(name[0]) != L'c' || lower(name[1]) != L'o' || lower(name[2]) != L'm') return false;
    const std::wstring_view number = name.substr(3);
    return number[0] != L'0' && std::all_of(number.begin(), number.end(),
                                            [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

}  // namespace

std::optional<String> ArrivedPort(WPARAM wParam, LPARAM lParam) {
    if (wParam != DBT_DEVICEARRIVAL || lParam == 0) return std::nullopt;
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
    if (header->dbch_devicetype != DBT_DEVTYP_PORT) return std::nullopt;
    // The name fills the rest of the structure, whose size says how far it may go.
    constexpr std::size_t kNameAt = offsetof(DEV_BROADCAST_PORT_W, dbcp_name);
    if (header->dbch_size < kNameAt) return std::nullopt;
    const std::size_t room = (header->dbch_size - kNameAt) / sizeof(wchar_t);
    const auto* port = reinterpret_cast<const DEV_BROADCAST_PORT_W*>(lParam);
    const std::wstring_view name(port->dbcp_name, wcsnlen(port->dbcp_name, room));
    if (!IsComName(name)) return std::nullopt;
    return "COM" + Narrow(name.substr(3));
}

TWin32PortWatch::TWin32PortWatch(TPortsAppeared onAppeared) : FOnAppeared(std::move(onAppeared)) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass);  // fails harmlessly for a second watch: the class is there
    // Top-level and never shown; a tool window, so that no taskbar ever lists it.
    FWindow = CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                              nullptr, instance, this);
    if (!FWindow)
        throw Exception("Cannot watch for serial ports: " + SystemMessage(GetLastError()));
}

TWin32PortWatch::~TWin32PortWatch() {
    DestroyWindow(FWindow);
}

LRESULT CALLBACK TWin32PortWatch::WindowProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(create->lpCreateParams));
    } else if (message == WM_DEVICECHANGE) {
        auto* watch = reinterpret_cast<TWin32PortWatch*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (const auto port = ArrivedPort(wParam, lParam); watch && port)
            // Windows opens it by its name: there is no device path to show.
            watch->FOnAppeared({TRegistryValue{{}, *port}});
        return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
