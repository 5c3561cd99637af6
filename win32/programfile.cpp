#include "programfile.h"

#include <windows.h>

#include <string>

#include "wintext.h"

String ProgramFile() {
    // Long paths do not fit MAX_PATH; the buffer grows until the name fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return Narrow(path);
        }
        path.resize(path.size() * 2);
    }
}

String BesideProgram(const String& name) {
    const String program = ProgramFile();
    const auto slash = program.find_last_of("\\/");
    return (slash == String::npos ? String() : program.substr(0, slash + 1)) + name;
}
