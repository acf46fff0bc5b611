#include "platform/KdeShortcut.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusObjectPath>
#include <QPointer>

namespace velkarin::KdeShortcut {

void query(const QDBusConnection &bus, const QString &desktopFileId, QObject *context,
           std::function<void(bool held)> answer)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.kglobalaccel"),
                                                       QStringLiteral("/kglobalaccel"),
                                                       QStringLiteral("org.kde.KGlobalAccel"),
                                                       QStringLiteral("getComponent"));
    call << desktopFileId;
    // The daemon answers at once when it runs; a short limit keeps a stuck one from delaying the fallback.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [answer = std::move(answer)](QDBusPendingCallWatcher *w) {
                         w->deleteLater();
                         const QDBusPendingReply<QDBusObjectPath> reply = *w;
                         // An unknown component is an error ("NoSuchComponent").
                         answer(!reply.isError() && !reply.value().path().isEmpty());
                     });
}

} // namespace velkarin::KdeShortcut
