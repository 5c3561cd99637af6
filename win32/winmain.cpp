// Orvinto on Windows: finds the serial port, and the baud rate, at which a vehicle scan tool
// answers. The main window, on the registry's serial ports.

#include <windows.h>

#include <exception>

#include "application.h"
#include "boxes.h"
#include "main.h"
#include "winmessageloop.h"
#include "portmap.h"
#include "programfile.h"
#include "wintext.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int /*show*/) {
    try {
        TWin32MessageLoop loop;
        TWin32Boxes dialogs;
        TApplication application(loop, dialogs, ProgramFile());
        const TWin32PortMap registry;
        const auto form = CreateMainForm(application, registry);
        form->Show();
        application.Run();
        return 0;
    } catch (const std::exception& e) {
        // Only what keeps the window from being made at all comes here.
        MessageBoxW(nullptr, Wide(e.what()).c_str(), L"Orvinto", MB_OK | MB_ICONERROR);
        return 1;
    }
}
