// Orvinto: finds the serial port, and the baud rate, at which a vehicle scan tool answers.

#include "commandline.h"
#include "descriptors.h"
#include "programmodule.h"

int main(int argc, char* argv[]) {
    // Before anything opens a descriptor, the window's module included.
    OpenStandardDescriptors();
    RaiseDescriptorLimit();
    // Any argument but Qt's window options asks for a terminal command, which needs neither the
    // window nor a display.
    if (AsksForTerminalCommand(argc, argv)) return TerminalMain(argc, argv);
    return RunModuleMain(QStringLiteral(ORVINTO_WINDOW_MODULE), "OrvintoWindowMain", argc, argv);
}
