// The window's entry. It lives in a module of its own, loaded only when the program opens its
// window, so that the terminal commands never load the widget toolkit.

#include <QApplication>

#include "application.h"
#include "desktopidentity.h"
#include "devicemap.h"
#include "main.h"
#include "messageboxes.h"
#include "quitsignals.h"

extern "C" Q_DECL_EXPORT int OrvintoWindowMain(int argc, char* argv[]) {
    QApplication app(argc, argv);
    UseDesktopIdentity();
    TMessageBoxes dialogs;
    TApplication application(QCoreApplication::applicationFilePath(), dialogs);
    TQuitSignals quitSignals([&application] { application.Terminate(); });
    TSystemDeviceMap registry;
    const auto form = CreateMainForm(application, registry);
    form->show();
    const int status = app.exec();
    return quitSignals.ExitStatus(status);
}
