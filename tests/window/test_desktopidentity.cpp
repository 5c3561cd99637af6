// The window's icon where no icon theme has it: the copy built into the program must render,
// which also needs the SVG image plugin at run time.

#include <QGuiApplication>
#include <QIcon>
#include <QTemporaryDir>
#include <QtTest>

#include "desktopidentity.h"

class TestDesktopIdentity : public QObject {
    Q_OBJECT
private slots:
    void builtInIconRendersWithoutATheme();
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

QTEST_MAIN(TestDesktopIdentity)
#include "test_desktopidentity.moc"
