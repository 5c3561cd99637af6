// Orvinto: finds the serial port, and the baud rate, at which a vehicle scan tool answers.

#include <QApplication>

#include "application.h"
#include "commandline.h"
#include "devicemap.h"
#include "dialogs.h"
#include "main.h"

int main(int argc, char* argv[]) {
    // Any argument asks for a terminal command, which needs neither the window nor a display.
    if (argc > 1) return TerminalMain(argc, argv);

    QApplication app(argc, argv);
    TMessageBoxes dialogs;
    TApplication application(QCoreApplication::applicationFilePath(), dialogs);
    TSystemDeviceMap registry;
    const auto form = CreateMainForm(application, registry);
    form->show();
    return app.exec();
}
