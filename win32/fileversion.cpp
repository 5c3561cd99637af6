#include "fileversion.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "wintext.h"

namespace {

// The name in the process's ANSI code page, which the program's manifest makes UTF-8 on Windows
// 10 1903 and later; a name that the code page cannot say cannot be read through it.
bool AnsiName(const String& utf8, std::string& ansi) {
    const std::wstring wide = Wide(utf8) + L'\0';
    const bool utf8Page = GetACP() == CP_UTF8;
    BOOL lossy = FALSE;
    const DWORD flags = utf8Page ? 0 : WC_NO_BEST_FIT_CHARS;
    const int size = WideCharToMultiByte(CP_ACP, flags, wide.c_str(), int(wide.size()), nullptr, 0,
                                         nullptr, utf8Page ? nullptr : &lossy);
    if (size <= 0 || lossy) return false;
    ansi.assign(std::size_t(size), '\0');
    WideCharToMultiByte(CP_ACP, flags, wide.c_str(), int(wide.size()), ansi.data(), size, nullptr,
                        utf8Page ? nullptr : &lossy);
    return !lossy;
}

String FromAnsi(const char* text, std::size_t length) {
    const int size = MultiByteToWideChar(CP_ACP, 0, text, int(length), nullptr, 0);
    std::wstring wide(std::size_t(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, int(length), wide.data(), size);
    return Narrow(wide);
}

}  // namespace

// As the original reads it: the ANSI calls, into a buffer that starts zeroed.
String FileVersion(const String& fileName) {
    std::string name;
    if (!AnsiName(fileName, name)) return {};
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(name.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<char> data(size, '\0');
    if (!GetFileVersionInfoA(name.c_str(), 0, size, data.data())) return {};
    char* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data.data(), "\\StringFileInfo\\040904E4\\FileVersion",
                        reinterpret_cast<void**>(&value), &length) ||
        !value)
        return {};
    return FromAnsi(value, strnlen(value, length));
}
