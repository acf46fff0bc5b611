#include "app/BackgroundClipboard.h"

#include "platform/WindowSystem.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QGuiApplication>

namespace velkarin::BackgroundClipboard {

namespace {

const QString klipperService = QStringLiteral("org.kde.klipper");

// Wayland compositors ignore a clipboard set by a client without keyboard focus.
bool focusGuardsClipboard()
{
    return WindowSystem::isWayland();
}

bool klipperRuns()
{
    const QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(klipperService);
}

} // namespace

bool canCopy()
{
    return !focusGuardsClipboard() || klipperRuns();
}

void copy(const QString &text)
{
    if (focusGuardsClipboard() && klipperRuns()) {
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
