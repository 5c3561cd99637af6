#include "display.h"

#include <xcb/xcb.h>
#include <QByteArray>
#include <QFileInfo>
#include <QStringList>

namespace {

struct TWindowOptions {
    QString Platform = qEnvironmentVariable("QT_QPA_PLATFORM");  // the option wins over it
    QByteArray Display = qgetenv("DISPLAY");                     // X's; the option wins over it
};

TWindowOptions OptionsOf(int argc, char* argv[]) {
    TWindowOptions options;
    for (int i = 1; i + 1 < argc; ++i) {
        QByteArray option(argv[i]);
        if (option.startsWith("--")) option.remove(0, 1);  // Qt takes either
        if (option == "-platform")
            options.Platform = QString::fromLocal8Bit(argv[++i]);
        else if (option == "-display")
            options.Display = argv[++i];
    }
    return options;
}

// Asks as Qt's X platform does, so that a DISPLAY naming a server that is not there, or not
// ours to use, counts as none.
bool XServerAnswers(const QByteArray& display) {
    if (display.isEmpty()) return false;
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

// Named, or at the place a Wayland client looks when none is named. Whether it answers is left
// to Qt's Wayland platform.
bool WaylandCompositorNamed() {
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/wayland-0"));
}

}  // namespace

bool CertainlyNoDisplay(int argc, char* argv[]) {
    const TWindowOptions options = OptionsOf(argc, argv);
    // Qt tries each platform of a list separated by ';' in turn; each may carry its own options
    // after a ':'. None named: Qt's own choice, X or Wayland.
    QStringList platforms;
    for (const QString& entry : options.Platform.split(u';', Qt::SkipEmptyParts))
        platforms.append(entry.section(u':', 0, 0));
    if (platforms.isEmpty()) platforms = {QStringLiteral("xcb"), QStringLiteral("wayland")};
    for (const QString& platform : platforms) {
        if (platform == QLatin1String("xcb")) {
            if (XServerAnswers(options.Display)) return false;
        } else if (platform.startsWith(QLatin1String("wayland"))) {
            if (WaylandCompositorNamed()) return false;
        } else {
            return false;  // one that needs no display, or one we do not know
        }
    }
    return true;
}
