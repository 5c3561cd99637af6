/*
 * Gives the application one identifier as its desktop file name and as its theme icon, with a
 * bundled SVG as fallback.
 */
#include "desktopidentity.h"

#include <QGuiApplication>
#include <QIcon>

void UseDesktopIdentity() {
    const QString appId = QStringLiteral("io.github.orvinto.orvinto");
    QGuiApplication::setDesktopFileName(appId);
    QGuiApplication::setWindowIcon(
        QIcon::fromTheme(appId, QIcon(QStringLiteral(":/icons/%1.svg").arg(appId))));
}
