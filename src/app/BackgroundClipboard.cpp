/*
 * Chooses between klipper over D-Bus and Qt's own clipboard for a copy. canCopy and copy each look
 * klipper up afresh, so the answer can change between the two calls.
 */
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

bool klipperRuns()
{
    // interface() is null without a session bus, which counts as klipper not running.
    const QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(klipperService);
}

} // namespace

bool canCopy()
{
    return !WindowSystem::clipboardNeedsFocus() || klipperRuns();
}

void copy(const QString &text)
{
    if (WindowSystem::clipboardNeedsFocus() && klipperRuns()) {
        QDBusMessage call = QDBusMessage::createMethodCall(klipperService, QStringLiteral("/klipper"),
                                                           QStringLiteral("org.kde.klipper.klipper"),
                                                           QStringLiteral("setClipboardContents"));
        call << text;
        // Sends without waiting for a reply, so the caller is not held up by klipper.
        QDBusConnection::sessionBus().send(call);
        return;
    }
    QGuiApplication::clipboard()->setText(text);
}

} // namespace velkarin::BackgroundClipboard
