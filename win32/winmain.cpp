// Orvinto on Windows: finds the serial port, and the baud rate, at which a vehicle scan tool
// answers. The main window, on the registry's serial ports.

#include <windows.h>

#include <cstdlib>
#include <exception>
#include <string>

#include "application.h"
#include "boxes.h"
#include "main.h"
#include "winmessageloop.h"
#include "portmap.h"
#include "programfile.h"
#include "wintext.h"

namespace {

constexpr wchar_t kFatal[] = L"Orvinto met an error it cannot recover from, and ends.";

// A fatal error (an exception nothing caught, a broken promise of noexcept): said in a box, as a
// GUI program has no terminal for it, with the exception's own words where it has some, and the
// program ends at once, with abort's status. Nothing here may throw again.
[[noreturn]] void FatalError() noexcept {
    std::wstring text;
    if (const std::exception_ptr error = std::current_exception()) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            try {
                text = kFatal + (L"\n\n" + Wide(e.what()));
            } catch (...) {
            }
        } catch (...) {
        }
    }
    MessageBoxW(nullptr, text.empty() ? kFatal : text.c_str(), L"Orvinto",
                MB_OK | MB_ICONERROR | MB_TASKMODAL);
    std::_Exit(3);
}

}  // namespace

// The C++ runtime's default terminate handler, which it installs from the start and restores for
// set_terminate(nullptr), is this program's own: the runtime's would write to a standard error
// that a GUI program does not have, and bring along the demangler that names the exception's type.
void __gnu_cxx::__verbose_terminate_handler() {
    FatalError();
}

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
