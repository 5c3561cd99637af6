// Orvinto: finds the serial port, and the baud rate, at which a vehicle scan tool answers.

#include <QApplication>

#include "application.h"
#include "desktopidentity.h"
#include "devicemap.h"
#include "dialogs.h"
#include "main.h"
#include "quitsignals.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    UseDesktopIdentity();
    TMessageBoxes dialogs;
    TApplication application(QCoreApplication::applicationFilePath(), dialogs);
    TQuitSignals quitSignals(application);
    TSystemDeviceMap registry;
    const auto form = CreateMainForm(application, registry);
    form->show();
    const int status = app.exec();
    return quitSignals.Signal() != 0 ? 128 + quitSignals.Signal() : status;
}
