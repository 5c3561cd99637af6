// The window's entry. It lives in a module of its own, loaded only when the program opens its
// window, so that the terminal commands never load the widget toolkit.

#include <QApplication>

#include "application.h"
#include "desktopidentity.h"
#include "devicemap.h"
#include "main.h"
#include "messageboxes.h"
#include "qtmessageloop.h"
#include "paths.h"
#include "portmap.h"
#include "quitsignals.h"

extern "C" Q_DECL_EXPORT int OrvintoWindowMain(int argc, char* argv[]) {
    QApplication app(argc, argv);
    UseDesktopIdentity();
    TQtMessageLoop loop;
    TMessageBoxes dialogs;
    TApplication application(loop, dialogs, StdString(QCoreApplication::applicationFilePath()));
    TQuitSignals quitSignals([&application] { application.Terminate(); });
    const TSystemDeviceMap devices;
    const TLinuxPortMap registry(devices);
    const auto form = CreateMainForm(application, registry);
    form->Show();
    application.Run();
    return quitSignals.ExitStatus(0);
}
