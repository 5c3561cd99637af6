#include "display.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <QByteArray>
#include <QStringList>
#include <cstring>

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

// Asks as a Wayland client connects: the socket WAYLAND_DISPLAY names (wayland-0 when it is not
// set), under XDG_RUNTIME_DIR unless it is a path. A name left behind by a compositor that has
// gone, or a socket file no one listens on any more, counts as none: Qt's Wayland platform would
// fail there too, and Qt aborts when it has nothing else to try.
bool WaylandCompositorAnswers() {
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET")) return true;  // a connection handed down
    QByteArray name = qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ? qgetenv("WAYLAND_DISPLAY")
                                                                   : QByteArray("wayland-0");
    if (name.isEmpty()) return false;
    if (!name.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty()) return false;
        name = runtime + '/' + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::size_t(name.size()) >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return false;
    const bool answers =
        ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return answers;
}

// Qt tries Wayland first, and X after it, when WAYLAND_DISPLAY is set or the session says it is
// Wayland's; X alone otherwise.
QStringList QtsOwnChoice() {
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
        qgetenv("XDG_SESSION_TYPE") == "wayland")
        return {QStringLiteral("wayland"), QStringLiteral("xcb")};
    return {QStringLiteral("xcb")};
}

}  // namespace

bool CertainlyNoDisplay(int argc, char* argv[]) {
    const TWindowOptions options = OptionsOf(argc, argv);
    // Qt tries each platform of a list separated by ';' in turn; each may carry its own options
    // after a ':'. None named: Qt's own choice.
    QStringList platforms;
    for (const QString& entry : options.Platform.split(u';', Qt::SkipEmptyParts))
        platforms.append(entry.section(u':', 0, 0));
    if (platforms.isEmpty()) platforms = QtsOwnChoice();
    for (const QString& platform : platforms) {
        if (platform == QLatin1String("xcb")) {
            if (XServerAnswers(options.Display)) return false;
        } else if (platform.startsWith(QLatin1String("wayland"))) {
            if (WaylandCompositorAnswers()) return false;
        } else {
            return false;  // one that needs no display, or one we do not know
        }
    }
    return true;
}
