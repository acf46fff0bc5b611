/*
 * Asks the StatusNotifierWatcher on the session bus whether a tray host is there, and listens for
 * one to come. Two paths lead to registered(): the watcher's own signal, and its name appearing on
 * the bus, after which the property is read. whenUsable() subscribes first and asks second, so a
 * host arriving in between is not missed.
 */
#include "platform/TrayHost.h"

#include "platform/WindowSystem.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace velkarin {

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
constexpr int answerWithinMs = 2000;

} // namespace

TrayHost::TrayHost(QObject *parent)
    : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // The watcher's signal, from whichever process owns the name now or later.
    bus.connect(watcherService, watcherPath, watcherService, QStringLiteral("StatusNotifierHostRegistered"), this,
                SLOT(onHostRegistered()));
    // A watcher that comes with its host already registered sends no signal.
    auto *service = new QDBusServiceWatcher(watcherService, bus, QDBusServiceWatcher::WatchForRegistration, this);
    // A new watcher may have no host yet; then nothing is emitted here and the signal connected
    // above brings the word later.
    connect(service, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        if (isRegistered())
            Q_EMIT registered();
    });
}

void TrayHost::whenUsable(QObject *context, const std::function<void()> &then)
{
    if (!WindowSystem::isWayland()) {
        then();
        return;
    }
    // Parented to `context`, so the watch outlives this function.
    auto *host = new TrayHost(context);
    if (host->isRegistered())
        then();
    else
        connect(host, &TrayHost::registered, context, then);
}

bool TrayHost::isRegistered() const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without an owner the answer is no, and no call goes out that could make the bus start one.
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(watcherService))
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(watcherService, watcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get.setArguments({watcherService, QStringLiteral("IsStatusNotifierHostRegistered")});
    const QDBusMessage reply = bus.call(get, QDBus::Block, answerWithinMs);
    // Get wraps the value in a variant, hence the unpacking; an error or time-out counts as no
    // host.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
           && reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

void TrayHost::onHostRegistered()
{
    Q_EMIT registered();
}

} // namespace velkarin
