// guifacts MODE [MS]: what Wine does with the program's resources and window, printed:
//   version  the version strings and numbers read back from the program file
//   window   the DPI awareness the manifest gave, the rich edit log written in two colours, made
//            read-only and written again; the window stays MS ms
//   box      the same, then a MessageBoxW, answered after MS ms by finding it and posting IDOK
//   start    how long after the process was created the window was shown; it ends then
// The windows need a display: tools/wine-run --display :N.
#include <windows.h>
#include <richedit.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Reads the version resource of the program's own file and prints each step, so a zero size or a
// failed call shows up in the output and is not skipped.
static void version() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &handle);
    // GetLastError is read only when the size is zero, because a nonzero size means the call
    // succeeded.
    std::printf("GetFileVersionInfoSizeA -> %lu (error %lu)\n", size, size ? 0 : GetLastError());
    std::string data(size, '\0');
    BOOL ok = GetFileVersionInfoA(path, 0, size, data.data());
    std::printf("GetFileVersionInfoA -> %d\n", ok);
    for (const char* key : {"FileVersion", "ProductVersion", "CompanyName", "FileDescription", "InternalName",
                            "LegalCopyright", "OriginalFilename", "ProductName", "Comments"}) {
        std::string q = std::string("\\StringFileInfo\\040904E4\\") + key;
        char* value = nullptr;
        UINT len = 0;
        BOOL found = VerQueryValueA(data.data(), q.c_str(), (void**)&value, &len);
        // A string the resource lacks prints with found 0 and an empty value instead of stopping
        // the remaining queries.
        std::printf("VerQueryValueA(%s) -> %d, len %u, \"%s\"\n", q.c_str(), found, len, found && value ? value : "");
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    // The root query "\\" yields the fixed block, whose two DWORDs per version split into four
    // parts: dwFileVersionMS 0x00010000 with LS 0x00000005 prints 1.0.0.5.
    if (VerQueryValueA(data.data(), "\\", (void**)&fixed, &len))
        std::printf("fixed: file %u.%u.%u.%u product %u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS),
                    LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS),
                    HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
                    HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS));
    WORD* translation = nullptr;
    // Translation holds pairs of WORDs, so at least 4 bytes are needed before both halves of the
    // first pair can be read.
    if (VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", (void**)&translation, &len) && len >= 4)
        std::printf("translation: 0x%04x, %u\n", translation[0], translation[1]);
}

static HWND edit;
static int notifications;

static LRESULT CALLBACK proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // Counts EN_CHANGE from the rich edit, which sends it only after EM_SETEVENTMASK turns on
    // ENM_CHANGE.
    if (m == WM_COMMAND && HIWORD(wp) == EN_CHANGE) ++notifications;
    if (m == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(w, m, wp, lp);
}

// An empty selection at the end places the caret there; the colour set on that selection is the
// one the text replacing it takes.
static void append(const wchar_t* text, COLORREF colour) {
    int end = GetWindowTextLengthW(edit);
    SendMessageW(edit, EM_SETSEL, end, end);
    CHARFORMAT2W cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_COLOR;
    cf.crTextColor = colour;
    LRESULT r = SendMessageW(edit, EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&cf);
    SendMessageW(edit, EM_REPLACESEL, FALSE, (LPARAM)text);
    std::printf("EM_SETCHARFORMAT -> %lld; appended \"%ls\"\n", (long long)r, text);
}

// Selects one character to read its colour; the selection is left there, and the next append moves
// it back to the end.
static COLORREF colour_at(int pos) {
    SendMessageW(edit, EM_SETSEL, pos, pos + 1);
    CHARFORMAT2W cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_COLOR;
    SendMessageW(edit, EM_GETCHARFORMAT, SCF_SELECTION, (LPARAM)&cf);
    return cf.crTextColor;
}

// Runs inside the message box's modal loop, which dispatches the thread timer; killing it first
// makes it answer only once.
static void CALLBACK answer(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    HWND box = FindWindowW(L"#32770", L"Orvinto");
    std::printf("FindWindowW(#32770, Orvinto) -> %p\n", (void*)box);
    // Posting IDOK closes the box as its OK button would, so MessageBoxW returns IDOK.
    if (box) PostMessageW(box, WM_COMMAND, IDOK, 0);
}

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "version";
    if (mode == "version") { version(); return 0; }
    // atoi gives 0 when MS is not a number, and 0 is also used when MS is missing.
    int stay = argc > 2 ? std::atoi(argv[2]) : 0;

    // Read before any window exists, so it shows only what the manifest set for the thread.
    DPI_AWARENESS_CONTEXT ctx = GetThreadDpiAwarenessContext();
    std::printf("DPI awareness from the manifest: per-monitor v2 %d, awareness %d (2 = per monitor)\n",
                AreDpiAwarenessContextsEqual(ctx, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2),
                (int)GetAwarenessFromDpiAwarenessContext(ctx));
    // The library registers MSFTEDIT_CLASS and must be loaded before the edit is created below.
    HMODULE msftedit = LoadLibraryW(L"Msftedit.dll");
    std::printf("LoadLibraryW(Msftedit.dll) -> %p\n", (void*)msftedit);

    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"OrvintoExperiment";
    RegisterClassW(&wc);
    HWND main = CreateWindowExW(0, wc.lpszClassName, L"Orvinto 1.0.0.5", WS_OVERLAPPEDWINDOW, 20, 20, 560, 360,
                                nullptr, nullptr, wc.hInstance, nullptr);
    std::printf("main window -> %p (error %lu)\n", (void*)main, main ? 0 : GetLastError());
    if (!main) return 1;
    edit = CreateWindowExW(WS_EX_CLIENTEDGE, MSFTEDIT_CLASS, L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE |
                           ES_AUTOVSCROLL, 10, 10, 520, 280, main, (HMENU)1, wc.hInstance, nullptr);
    std::printf("RICHEDIT50W -> %p (error %lu)\n", (void*)edit, edit ? 0 : GetLastError());
    ShowWindow(main, SW_SHOW);
    UpdateWindow(main);
    // The start mode measures and returns before the edit is checked, so it reports even when the
    // rich edit failed.
    if (mode == "start") {
        FILETIME created, exited, kernel, user, now;
        GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
        GetSystemTimePreciseAsFileTime(&now);
        ULARGE_INTEGER a{{created.dwLowDateTime, created.dwHighDateTime}}, b{{now.dwLowDateTime, now.dwHighDateTime}};
        // FILETIME counts 100 ns units, so dividing by 10000 gives ms: 1,234,000 units print as
        // 123.4 ms.
        std::printf("shown %.1f ms after the process was created\n", (b.QuadPart - a.QuadPart) / 10000.0);
        return 0;
    }
    if (!edit) return 1;
    // Without this mask the rich edit sends no EN_CHANGE, and the count printed below would stay
    // 0.
    LRESULT old = SendMessageW(edit, EM_SETEVENTMASK, 0, ENM_CHANGE);
    std::printf("EM_SETEVENTMASK(ENM_CHANGE) -> previous 0x%llx\n", (long long)old);
    append(L"Searching COM5 at 38400 baud", RGB(0, 0, 0));
    append(L" . . . nothing\r\n", RGB(0, 0, 0));
    append(L"COM6: cannot be opened\r\n", RGB(192, 0, 0));
    // Five characters before the end falls inside the red last line whether or not its line break
    // counts as one or two characters.
    int red = GetWindowTextLengthW(edit) - 5;
    std::printf("colour at 0: 0x%06lx, colour near the end: 0x%06lx\n", colour_at(0), colour_at(red));
    std::printf("EM_SETREADONLY(TRUE) -> %lld, style has ES_READONLY: %d\n",
                (long long)SendMessageW(edit, EM_SETREADONLY, TRUE, 0),
                (GetWindowLongW(edit, GWL_STYLE) & ES_READONLY) != 0);
    // Text set by the program through EM_REPLACESEL, so the printed text shows whether read-only
    // blocks it too.
    append(L"written while read-only\r\n", RGB(0, 0, 160));
    SendMessageW(edit, EM_SETREADONLY, FALSE, 0);
    std::printf("read-only off, style has ES_READONLY: %d\n", (GetWindowLongW(edit, GWL_STYLE) & ES_READONLY) != 0);
    wchar_t text[512];
    GETTEXTEX gt{sizeof text, GT_DEFAULT, 1200, nullptr, nullptr};
    SendMessageW(edit, EM_GETTEXTEX, (WPARAM)&gt, (LPARAM)text);
    std::printf("text: \"");
    for (wchar_t* p = text; *p; ++p) std::printf(*p == L'\r' ? "\\r" : *p == L'\n' ? "\\n" : "%lc", *p);
    std::printf("\"\nEN_CHANGE notifications: %d\n", notifications);
    std::fflush(stdout);
    if (mode == "box") {
        SetTimer(nullptr, 0, stay, answer);
        int r = MessageBoxW(main, L"The scan tool was found on COM5 at 9600 baud.", L"Orvinto", MB_OK | MB_ICONINFORMATION);
        std::printf("MessageBoxW -> %d\n", r);
        return 0;
    }
    // The window stays until the first WM_TIMER after MS ms, or until it is closed and
    // WM_DESTROY's quit message ends GetMessageW.
    SetTimer(main, 1, stay, nullptr);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        if (m.message == WM_TIMER) break;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return 0;
}
