// The program's window, asked for where it cannot open: one line that says so and points to the
// terminal commands, rather than Qt's abort.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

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

}  // namespace

class TestWindow : public QObject {
    Q_OBJECT
private slots:
    void noDisplayIsOneLineAndAnError_data();
    void noDisplayIsOneLineAndAnError();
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
}

void TestWindow::noDisplayIsOneLineAndAnError() {
    QFETCH(QStringList, environment);
    QFETCH(QStringList, arguments);
    const QTemporaryDir empty;
    QVERIFY(empty.isValid());
    QProcessEnvironment env;
    for (const QString& variable : environment)
        env.insert(variable.section(u'=', 0, 0),
                   QString(variable.section(u'=', 1)).replace("<empty>", empty.path()));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(ORVINTO_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(program.readAllStandardError()), kNoDisplay);
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
}

QTEST_GUILESS_MAIN(TestWindow)
#include "test_window.moc"
