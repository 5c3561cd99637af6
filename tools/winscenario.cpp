// orvinto-scenario.exe [KEY]: runs one search of the real main window on the registry's serial
// device map (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM), or on the values of KEY ("HKCU\..." or
// "HKLM\..."), and prints what the Linux orvinto-scenario prints: "title: <window title>", every
// box as it appears ("box: <caption>: <text>" or "error: <caption>: <text>", each answered with
// OK at once), "footer: <text>", then "log:" and the log's text with red runs wrapped in
// <red>...</red>. Byte for byte: line feeds alone, UTF-8. Its window shows while it runs.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "application.h"
#include "winmessageloop.h"
#include "portmap.h"
#include "programfile.h"
#include "recordedboxes.h"
#include "scenariorun.h"
#include "wintext.h"

int wmain(int argc, wchar_t* argv[]) {
    // The C runtime would write every line feed as CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    HKEY root = HKEY_LOCAL_MACHINE;
    std::wstring key = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
    const std::wstring given = argc == 2 ? argv[1] : L"";
    if (given.starts_with(L"HKCU\\")) root = HKEY_CURRENT_USER;
    if (argc == 2) key = given.substr(5);
    if (argc > 2 || (argc == 2 && !given.starts_with(L"HKCU\\") && !given.starts_with(L"HKLM\\"))) {
        std::fputs("usage: orvinto-scenario [HKCU\\KEY | HKLM\\KEY]\n", stderr);
        return 2;
    }
    try {
        TRecordedBoxes boxes(&std::cout);
        TWin32MessageLoop loop;
        // Runs as the program itself: its file name gives the boxes' caption, its file the
        // version.
        TApplication application(loop, boxes, BesideProgram("orvinto.exe"));
        const TWin32PortMap registry(root, key);
        RunScenario(application, registry, std::cout);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "orvinto-scenario: " << e.what() << '\n';
        return 1;
    }
}
