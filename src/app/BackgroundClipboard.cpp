#include "app/BackgroundClipboard.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QGuiApplication>

namespace velkarin::BackgroundClipboard {

namespace {

const QString klipperService = QStringLiteral("org.kde.klipper");

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool klipperRuns()
{
    const QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(klipperService);
}

} // namespace

bool canCopy()
{
    return !onWayland() || klipperRuns();
}

void copy(const QString &text)
{
    if (onWayland() && klipperRuns()) {
        QDBusMessage call = QDBusMessage::createMethodCall(klipperService, QStringLiteral("/klipper"),
                                                           QStringLiteral("org.kde.klipper.klipper"),
                                                           QStringLiteral("setClipboardContents"));
        call << text;
        QDBusConnection::sessionBus().send(call);
        return;
    }
    QGuiApplication::clipboard()->setText(text);
}

} // namespace velkarin::BackgroundClipboard
