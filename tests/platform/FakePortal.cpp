#include "FakePortal.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDateTime>

namespace {

using Shortcuts = QList<QPair<QString, QVariantMap>>;

const QString desktopPath = QStringLiteral("/org/freedesktop/portal/desktop");

} // namespace

FakePortal::FakePortal(Mode mode, QObject *parent)
    : QDBusVirtualObject(parent)
    , m_mode(mode)
{
    qDBusRegisterMetaType<QPair<QString, QVariantMap>>();
    qDBusRegisterMetaType<Shortcuts>();
    if (m_mode == Mode::Remembered)
        m_remembered << QStringLiteral("ctrl-logo-g");
}

QString FakePortal::introspect(const QString &) const
{
    return {};
}

void FakePortal::reply(const QDBusMessage &message, const QVariantList &arguments)
{
    QDBusMessage answer = message.createReply(arguments);
    QDBusConnection::sessionBus().send(answer);
}

void FakePortal::fail(const QDBusMessage &message, const QString &text)
{
    QDBusConnection::sessionBus().send(
        message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"), text));
}

QString FakePortal::handlePath(const QString &kind, const QDBusMessage &message, const QString &token) const
{
    QString sender = message.service().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString last = token.isEmpty() ? QStringLiteral("t%1").arg(m_counter) : token;
    return desktopPath + QLatin1Char('/') + kind + QLatin1Char('/') + sender + QLatin1Char('/') + last;
}

void FakePortal::respond(const QString &requestPath, const QString &destination, uint response,
                         const QVariantMap &results)
{
    // After the method's reply, as the real portal does.
    QDBusMessage signal = QDBusMessage::createTargetedSignal(
        destination, requestPath, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
    signal << response << results;
    QDBusConnection::sessionBus().send(signal);
}

void FakePortal::answerBind(const QString &request, const QString &owner, const QString &session, bool add,
                            const QStringList &shortcuts)
{
    auto it = m_sessions.find(session);
    if (it == m_sessions.end())
        return; // closed while the dialog was open: the real one falls over here
    Shortcuts bound;
    if (add) {
        for (const QString &id : shortcuts) {
            bound.append({id, {{QStringLiteral("description"), QStringLiteral("bound")},
                               {QStringLiteral("trigger_description"), QStringLiteral("Press <Control><Super>g")}}});
            it->shortcuts.append(id);
            if (!m_remembered.contains(id))
                m_remembered.append(id);
        }
    }
    // GNOME 48 answers 2 whether the user added the shortcut or not.
    respond(request, owner, 2, {{QStringLiteral("shortcuts"), QVariant::fromValue(bound)}});
}

bool FakePortal::handleMessage(const QDBusMessage &message, const QDBusConnection &)
{
    const QString interface = message.interface();
    const QString member = message.member();
    const QVariantList args = message.arguments();
    const QString sender = message.service();
    ++m_counter;

    if (interface == QLatin1String("org.velkarin.test.FakePortal")) {
        if (member == QLatin1String("Calls")) {
            reply(message, {m_calls});
        } else if (member == QLatin1String("Activate")) {
            const QString id = args.value(0).toString();
            uint signalled = 0;
            for (auto it = m_sessions.constBegin(); it != m_sessions.constEnd(); ++it) {
                if (!it->shortcuts.contains(id))
                    continue;
                QDBusMessage signal = QDBusMessage::createTargetedSignal(
                    it->owner, desktopPath, QStringLiteral("org.freedesktop.portal.GlobalShortcuts"),
                    QStringLiteral("Activated"));
                signal << QVariant::fromValue(QDBusObjectPath(it.key())) << id
                       << qulonglong(QDateTime::currentMSecsSinceEpoch()) << QVariantMap();
                QDBusConnection::sessionBus().send(signal);
                ++signalled;
            }
            reply(message, {signalled});
        } else if (member == QLatin1String("Answer")) {
            if (!m_held) {
                reply(message, {false});
                return true;
            }
            const HeldBind held = *std::exchange(m_held, std::nullopt);
            reply(message, {true});
            answerBind(held.request, held.owner, held.session, args.value(0).toBool(), held.shortcuts);
        } else {
            return false;
        }
        return true;
    }

    if (interface == QLatin1String("org.freedesktop.host.portal.Registry") && member == QLatin1String("Register")) {
        if (m_registered.contains(sender) || m_portalUsers.contains(sender)) {
            fail(message, QStringLiteral("Connection already associated with an application ID"));
            return true;
        }
        m_registered.insert(sender);
        m_calls << QStringLiteral("Register %1").arg(args.value(0).toString());
        reply(message);
        return true;
    }

    if (interface == QLatin1String("org.freedesktop.portal.Session") && member == QLatin1String("Close")) {
        m_calls << QStringLiteral("Close");
        if (m_sessions.value(message.path()).owner == sender)
            m_sessions.remove(message.path());
        reply(message);
        return true;
    }

    if (interface != QLatin1String("org.freedesktop.portal.GlobalShortcuts") || message.path() != desktopPath)
        return false;
    m_portalUsers.insert(sender);
    if (m_mode == Mode::NoShortcuts) {
        // As xdg-desktop-portal answers for an interface it has no backend for.
        QDBusConnection::sessionBus().send(message.createErrorReply(
            QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
            QStringLiteral("No such interface “org.freedesktop.portal.GlobalShortcuts”")));
        return true;
    }

    if (member == QLatin1String("CreateSession")) {
        const QVariantMap options = qdbus_cast<QVariantMap>(args.value(0));
        const QString request = handlePath(QStringLiteral("request"), message,
                                           options.value(QStringLiteral("handle_token")).toString());
        const QString session = handlePath(QStringLiteral("session"), message,
                                           options.value(QStringLiteral("session_handle_token")).toString());
        m_calls << QStringLiteral("CreateSession");
        reply(message, {QVariant::fromValue(QDBusObjectPath(request))});
        if (m_mode == Mode::RefuseSession) {
            respond(request, sender, 2, {});
            return true;
        }
        m_sessions.insert(session, Session{sender, {}});
        // session_handle travels as a string, as the real portal sends it.
        respond(request, sender, 0, {{QStringLiteral("session_handle"), session}});
        return true;
    }

    if (member == QLatin1String("ListShortcuts")) {
        const QString session = args.value(0).value<QDBusObjectPath>().path();
        const QVariantMap options = qdbus_cast<QVariantMap>(args.value(1));
        auto it = m_sessions.find(session);
        if (it == m_sessions.end() || it->owner != sender) {
            fail(message, QStringLiteral("Invalid session"));
            return true;
        }
        const QString request = handlePath(QStringLiteral("request"), message,
                                           options.value(QStringLiteral("handle_token")).toString());
        m_calls << QStringLiteral("ListShortcuts");
        reply(message, {QVariant::fromValue(QDBusObjectPath(request))});
        // The desktop keeps what an application bound: a new session lists it, and activates it.
        Shortcuts listed;
        for (const QString &id : std::as_const(m_remembered)) {
            listed.append({id, {{QStringLiteral("description"), QStringLiteral("remembered")},
                                {QStringLiteral("trigger_description"), QStringLiteral("CTRL+LOGO+g")}}});
            if (!it->shortcuts.contains(id))
                it->shortcuts.append(id);
        }
        respond(request, sender, 0, {{QStringLiteral("shortcuts"), QVariant::fromValue(listed)}});
        return true;
    }

    if (member == QLatin1String("BindShortcuts")) {
        const QString session = args.value(0).value<QDBusObjectPath>().path();
        const Shortcuts shortcuts = qdbus_cast<Shortcuts>(args.value(1));
        const QVariantMap options = qdbus_cast<QVariantMap>(args.value(3));
        auto it = m_sessions.find(session);
        if (it == m_sessions.end() || it->owner != sender) {
            fail(message, QStringLiteral("Invalid session"));
            return true;
        }
        const QString request = handlePath(QStringLiteral("request"), message,
                                           options.value(QStringLiteral("handle_token")).toString());
        Shortcuts bound;
        for (const auto &shortcut : shortcuts) {
            m_calls << QStringLiteral("BindShortcuts %1 %2 %3")
                           .arg(shortcut.first, shortcut.second.value(QStringLiteral("preferred_trigger")).toString(),
                                shortcut.second.value(QStringLiteral("description")).toString());
            QVariantMap properties{
                {QStringLiteral("description"), shortcut.second.value(QStringLiteral("description"))},
                {QStringLiteral("trigger_description"), shortcut.second.value(QStringLiteral("preferred_trigger"))}};
            bound.append({shortcut.first, properties});
        }
        reply(message, {QVariant::fromValue(QDBusObjectPath(request))});
        QStringList ids;
        for (const auto &shortcut : std::as_const(bound))
            ids << shortcut.first;
        if (m_mode == Mode::Ask) {
            m_held = HeldBind{request, sender, session, ids};
            return true;
        }
        if (m_mode == Mode::GnomeAdd || m_mode == Mode::GnomeCancel) {
            answerBind(request, sender, session, m_mode == Mode::GnomeAdd, ids);
            return true;
        }
        if (m_mode == Mode::Decline) {
            respond(request, sender, 1, {});
            return true;
        }
        if (m_mode == Mode::BindNone)
            bound.clear();
        for (const auto &shortcut : std::as_const(bound)) {
            it->shortcuts.append(shortcut.first);
            if (!m_remembered.contains(shortcut.first))
                m_remembered.append(shortcut.first);
        }
        respond(request, sender, 0,
                {{QStringLiteral("shortcuts"), QVariant::fromValue(m_mode == Mode::BindEmpty ? Shortcuts{} : bound)}});
        return true;
    }
    return false;
}
