#include "desktopidentity.h"

#include <QGuiApplication>
#include <QIcon>

void UseDesktopIdentity() {
    const QString appId = QStringLiteral("io.github.orvinto.orvinto");
    QGuiApplication::setDesktopFileName(appId);
    // The window's class on X11, which the desktop entry's StartupWMClass names, whatever the
    // program file is called.
    QCoreApplication::setApplicationName(QStringLiteral("orvinto"));
    QGuiApplication::setWindowIcon(
        QIcon::fromTheme(appId, QIcon(QStringLiteral(":/icons/%1.svg").arg(appId))));
}
