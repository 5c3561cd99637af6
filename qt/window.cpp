// The window's entry. It lives in a module of its own, loaded only when the program opens its
// window, so that the terminal commands never load the widget toolkit.

#include <QApplication>
#include <QLoggingCategory>
#include <QWindow>
#include <cstdio>

#include "application.h"
#include "desktopidentity.h"
#include "devicemap.h"
#include "display.h"
#include "main.h"
#include "messageboxes.h"
#include "qtmessageloop.h"
#include "paths.h"
#include "portmap.h"
#include "qtpeers.h"
#include "quitsignals.h"

namespace {

// Says when the window is on the screen, for whoever asks (QT_LOGGING_RULES=
// "orvinto.window.debug=true"), such as a test that must not take a running program for a shown
// window.
Q_LOGGING_CATEGORY(lcWindow, "orvinto.window", QtWarningMsg)

class TShownNote : public QObject {
public:
    explicit TShownNote(QWindow* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            qCDebug(lcWindow, "the window is shown");
            watched->removeEventFilter(this);
        }
        return false;
    }
};

}  // namespace

extern "C" Q_DECL_EXPORT int OrvintoWindowMain(int argc, char* argv[]) {
    if (CertainlyNoDisplay(argc, argv)) {
        std::fputs("orvinto: cannot open the window (no display); from a terminal use orvinto "
                   "--list or orvinto --search\n",
                   stderr);
        return 1;
    }
    QApplication app(argc, argv);
    UseDesktopIdentity();
    TQtMessageLoop loop;
    TMessageBoxes dialogs;
    TApplication application(loop, dialogs, StdString(QCoreApplication::applicationFilePath()));
    TQuitSignals quitSignals([&application] { application.Terminate(); });
    TSystemRoots roots;
    roots.WinePrefix = UsersWinePrefix();
    const TSystemDeviceMap devices(roots);
    const TLinuxPortMap registry(devices);
    const auto form = CreateMainForm(application, registry);
    form->Show();
    // Some platforms show a window at once, others when the loop runs.
    QWindow* window = QtWidgetOf(form->Peer())->windowHandle();
    if (window->isExposed())
        qCDebug(lcWindow, "the window is shown");
    else
        new TShownNote(window);
    application.Run();
    return quitSignals.ExitStatus(0);
}
