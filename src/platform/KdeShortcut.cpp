#include "platform/KdeShortcut.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

#include <algorithm>

namespace velkarin::KdeShortcut {

namespace {

Q_LOGGING_CATEGORY(lcPlasmaShortcut, "velkarin.hotkey", QtWarningMsg)

// The daemon answers at once when it runs; a short limit keeps a stuck one from delaying the fallback.
constexpr int replyLimitMs = 3000;

QDBusMessage daemonCall(const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.kglobalaccel"),
                                                       QStringLiteral("/kglobalaccel"),
                                                       QStringLiteral("org.kde.KGlobalAccel"), method);
    call.setArguments(arguments);
    return call;
}

// Whether a `shortcutKeys` answer holds a key: a list of key sequences, each a
// structure of key codes with 0 for "none" (a(ai)); a flat list of codes (ai)
// is read the same way.
bool holdsKey(const QVariant &value)
{
    if (!value.canConvert<QDBusArgument>())
        return false;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::ArrayType)
        return false;
    bool any = false;
    argument.beginArray();
    while (!argument.atEnd()) {
        if (argument.currentType() == QDBusArgument::StructureType) {
            argument.beginStructure();
            QList<int> codes;
            argument >> codes;
            argument.endStructure();
            any = any || std::any_of(codes.begin(), codes.end(), [](int code) { return code != 0; });
        } else {
            int code = 0;
            argument >> code;
            any = any || code != 0;
        }
    }
    argument.endArray();
    return any;
}

} // namespace

void query(const QDBusConnection &bus, const QString &desktopFileId, QObject *context,
           std::function<void(bool held)> answer)
{
    auto *watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(daemonCall(QStringLiteral("getComponent"), {desktopFileId}), replyLimitMs), context);
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, context,
        [bus, desktopFileId, context, answer = std::move(answer)](QDBusPendingCallWatcher *w) mutable {
            w->deleteLater();
            const QDBusPendingReply<QDBusObjectPath> component = *w;
            // An unknown component is an error ("NoSuchComponent").
            if (component.isError() || component.value().path().isEmpty()) {
                answer(false);
                return;
            }
            // The entry alone holds nothing: the user may have cleared its key
            // in System Settings. The daemon looks an action up by all four
            // parts of its id; the friendly names play no part in that.
            const QStringList actionId{desktopFileId, QString::fromLatin1(toggleAction), QString(), QString()};
            auto *keys = new QDBusPendingCallWatcher(
                bus.asyncCall(daemonCall(QStringLiteral("shortcutKeys"), {actionId}), replyLimitMs), context);
            QObject::connect(keys, &QDBusPendingCallWatcher::finished, context,
                             [answer = std::move(answer)](QDBusPendingCallWatcher *k) {
                                 k->deleteLater();
                                 const QDBusMessage reply = k->reply();
                                 // A daemon that cannot say, or says it in a form we do not
                                 // read, keeps the answer its entry gave.
                                 if (reply.type() != QDBusMessage::ReplyMessage
                                     || !reply.signature().startsWith(QLatin1String("a"))) {
                                     answer(true);
                                     return;
                                 }
                                 const bool held = holdsKey(reply.arguments().value(0));
                                 if (!held)
                                     qCWarning(lcPlasmaShortcut,
                                               "Velkarin: Plasma has Velkarin's shortcut with no key assigned "
                                               "(System Settings, Shortcuts); taking Ctrl+Meta+G here instead");
                                 answer(held);
                             });
        });
}

} // namespace velkarin::KdeShortcut
