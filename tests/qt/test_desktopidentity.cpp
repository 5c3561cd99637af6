// The window's icon where no icon theme has it: the copy built into the program must render,
// which also needs the SVG image plugin at run time. The window's X11 class is the one the
// desktop entry names, so that a dock groups the window with its launcher.

#include <QGuiApplication>
#include <QIcon>
#include <QTemporaryDir>
#include <QtTest>

#include "desktopidentity.h"

class TestDesktopIdentity : public QObject {
    Q_OBJECT
private slots:
    void builtInIconRendersWithoutATheme();
    void windowClassIsTheDesktopEntrys();
};

void TestDesktopIdentity::builtInIconRendersWithoutATheme() {
    QTemporaryDir emptyThemes;
    QIcon::setThemeSearchPaths({emptyThemes.path()});
    UseDesktopIdentity();
    QCOMPARE(QGuiApplication::desktopFileName(), "io.github.orvinto.orvinto");
    const QImage icon = QGuiApplication::windowIcon().pixmap(48, 48).toImage();
    QCOMPARE(icon.size(), QSize(48, 48));
    // Drawn, not blank: the connector's blue fills the middle.
    QCOMPARE(icon.pixelColor(24, 24).alpha(), 255);
}

void TestDesktopIdentity::windowClassIsTheDesktopEntrys() {
    QFile entry(QStringLiteral(ORVINTO_DESKTOP_ENTRY));
    QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
    QString startupClass;
    for (const QString& line : QString::fromUtf8(entry.readAll()).split(u'\n'))
        if (line.startsWith("StartupWMClass=")) startupClass = line.section(u'=', 1);
    UseDesktopIdentity();
    // Qt's xcb platform takes the class of every window from the application's name.
    QCOMPARE(QCoreApplication::applicationName(), startupClass);
}

QTEST_MAIN(TestDesktopIdentity)
#include "test_desktopidentity.moc"
