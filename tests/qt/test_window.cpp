// The program's window, asked for where it cannot open: one line that says so and points to the
// terminal commands, rather than Qt's abort.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>

#include "windowshown.h"

namespace {

const QString kNoDisplay =
    "orvinto: cannot open the window (no display); from a terminal use orvinto --list or "
    "orvinto --search\n";

// An X display with no server: no socket of that number is there.
QString AbsentXDisplay() {
    int number = 99;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) ++number;
    return QStringLiteral(":%1").arg(number);
}

// A run-time folder that a compositor has left: its socket, wayland-0, is there, but no one
// listens on it any more.
class TGoneCompositor {
public:
    TGoneCompositor() {
        const QByteArray path = QFile::encodeName(FFolder.filePath(QStringLiteral("wayland-0")));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        FLeft = socket >= 0 &&
                ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (socket >= 0) ::close(socket);
    }
    bool Left() const { return FLeft && QFile::exists(Folder() + "/wayland-0"); }
    QString Folder() const { return FFolder.path(); }

private:
    QTemporaryDir FFolder;
    bool FLeft = false;
};

// The program's environment from a row's list, its places filled in.
QProcessEnvironment EnvironmentOf(const QStringList& variables, const QString& empty,
                                  const QString& gone) {
    QProcessEnvironment env;
    for (const QString& variable : variables)
        env.insert(variable.section(u'=', 0, 0), QString(variable.section(u'=', 1))
                                                     .replace("<empty>", empty)
                                                     .replace("<gone>", gone));
    return env;
}

}  // namespace

class TestWindow : public QObject {
    Q_OBJECT
private slots:
    void noDisplayIsOneLineAndAnError_data();
    void noDisplayIsOneLineAndAnError();
    void goneWaylandWithXOpensOnX();
};

void TestWindow::noDisplayIsOneLineAndAnError_data() {
    QTest::addColumn<QStringList>("environment");  // the program's whole environment
    QTest::addColumn<QStringList>("arguments");    // Qt's window options
    const QString absent = AbsentXDisplay();
    QTest::newRow("empty environment") << QStringList() << QStringList();
    QTest::newRow("X named, no server there") << QStringList{"DISPLAY=" + absent} << QStringList();
    QTest::newRow("X asked for, none named") << QStringList{"QT_QPA_PLATFORM=xcb"} << QStringList();
    QTest::newRow("X's display given as an option, no server there")
        << QStringList() << QStringList{"-platform", "xcb", "-display", absent};
    QTest::newRow("the option's platform wins over the environment's")
        << QStringList{"QT_QPA_PLATFORM=offscreen"} << QStringList{"-platform", "xcb"};
    // The run-time folder is the test's own, empty: no compositor at its usual place.
    QTest::newRow("Wayland asked for, none named")
        << QStringList{"QT_QPA_PLATFORM=wayland", "XDG_RUNTIME_DIR=<empty>"} << QStringList();
    QTest::newRow("Wayland, then X, neither there")
        << QStringList{"QT_QPA_PLATFORM=wayland;xcb", "DISPLAY=" + absent,
                       "XDG_RUNTIME_DIR=<empty>"}
        << QStringList();
    // A WAYLAND_DISPLAY that outlived its compositor, as in a terminal left open across a
    // session, or one given to a program run elsewhere.
    QTest::newRow("Wayland named, nothing at its place")
        << QStringList{"WAYLAND_DISPLAY=wayland-1", "XDG_RUNTIME_DIR=<empty>"} << QStringList();
    QTest::newRow("Wayland named, its socket left with no one listening")
        << QStringList{"WAYLAND_DISPLAY=wayland-0", "XDG_RUNTIME_DIR=<gone>"} << QStringList();
    QTest::newRow("Wayland named by path, no one listening")
        << QStringList{"WAYLAND_DISPLAY=<gone>/wayland-0"} << QStringList();
    QTest::newRow("Wayland's session, its socket left with no one listening")
        << QStringList{"XDG_SESSION_TYPE=wayland", "XDG_RUNTIME_DIR=<gone>"} << QStringList();
    QTest::newRow("Wayland gone, X named, no server there")
        << QStringList{"WAYLAND_DISPLAY=wayland-0", "XDG_RUNTIME_DIR=<gone>", "DISPLAY=" + absent}
        << QStringList();
}

void TestWindow::noDisplayIsOneLineAndAnError() {
    QFETCH(QStringList, environment);
    QFETCH(QStringList, arguments);
    const QTemporaryDir empty;
    QVERIFY(empty.isValid());
    const TGoneCompositor gone;
    QVERIFY(gone.Left());
    QProcess program;
    program.setProcessEnvironment(EnvironmentOf(environment, empty.path(), gone.Folder()));
    program.start(QStringLiteral(ORVINTO_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(program.readAllStandardError()), kNoDisplay);
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
}

// Qt tries Wayland first in a Wayland session and goes on to X when the compositor does not
// answer: the window opens on X, as it would with no WAYLAND_DISPLAY at all.
void TestWindow::goneWaylandWithXOpensOnX() {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        QSKIP("needs Xvfb, for an X server to open on");
    QProcess server;
    server.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-nolisten", "tcp"});
    QVERIFY(server.waitForStarted());
    QVERIFY(QTest::qWaitFor([&server] { return server.canReadLine(); }, 60000));
    const QString display = ":" + QString::fromLatin1(server.readLine()).trimmed();
    const TGoneCompositor gone;
    QVERIFY(gone.Left());

    QProcess program;
    program.setProcessEnvironment(EnvironmentOf(
        {"WAYLAND_DISPLAY=wayland-0", "XDG_RUNTIME_DIR=<gone>", "XDG_SESSION_TYPE=wayland",
         "DISPLAY=" + display, "QT_LOGGING_RULES=orvinto.window.debug=true"},
        {}, gone.Folder()));
    program.setReadChannel(QProcess::StandardError);
    program.start(QStringLiteral(ORVINTO_PROGRAM));
    QVERIFY(program.waitForStarted());
    const QByteArray said = SaidUntilShown(program);
    QVERIFY2(said.contains(kWindowShown), said.constData());
    program.terminate();
    QVERIFY(program.waitForFinished());
    server.terminate();
    QVERIFY(server.waitForFinished());
}

QTEST_GUILESS_MAIN(TestWindow)
#include "test_window.moc"
