// Stands in for the Windows program until it exists, so that the package, its installer and the
// resources can be built and checked: a window with a rich edit log, titled with the file
// version read back from the program's own version resource. `orvinto --version` prints that
// version instead (to the standard output it was given; Wine passes the terminal's on).
#include <windows.h>
#include <richedit.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The version strings of the program file, as Explorer shows them; empty when there are none.
std::wstring VersionString(const wchar_t* name) {
    wchar_t path[MAX_PATH];
    if (!GetModuleFileNameW(nullptr, path, MAX_PATH)) return {};
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    std::vector<char> data(size);
    if (!size || !GetFileVersionInfoW(path, 0, size, data.data())) return {};
    void* value = nullptr;
    UINT length = 0;
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904E4\\") + name;
    if (!VerQueryValueW(data.data(), query.c_str(), &value, &length) || !length) return {};
    return static_cast<const wchar_t*>(value);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(window, message, w, l);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int show) {
    const std::wstring version = VersionString(L"FileVersion");
    if (std::wstring(commandLine) == L"--version") {
        std::printf("orvinto %ls\n", version.c_str());
        return version.empty() ? 1 : 0;
    }
    if (!LoadLibraryW(L"Msftedit.dll")) return 1;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = L"Orvinto";
    RegisterClassW(&windowClass);
    const std::wstring title = L"Orvinto " + version;
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, title.c_str(), WS_OVERLAPPEDWINDOW,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 560, 360, nullptr, nullptr,
                                  instance, nullptr);
    if (!window) return 1;
    HWND log = CreateWindowExW(WS_EX_CLIENTEDGE, MSFTEDIT_CLASS, L"",
                               WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY,
                               10, 10, 520, 280, window, nullptr, instance, nullptr);
    SendMessageW(log, EM_REPLACESEL, FALSE,
                 reinterpret_cast<LPARAM>(L"This is a placeholder for the Windows program."));
    ShowWindow(window, show);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
