/*
 * Registers global hot keys through the desktop portal's GlobalShortcuts interface, with
 * asynchronous D-Bus calls. A registration waits in m_pending while it goes through CreateSession,
 * ListShortcuts and, if the shortcut is not held yet, BindShortcuts and a second ListShortcuts;
 * request() sends each step and onResponse() picks the next. finish() ends it: the entry leaves
 * m_pending, its session moves to m_bound on success or is closed otherwise, and the caller gets
 * the status. From then on onActivated() matches the portal's signals against m_bound.
 */
#include "platform/PortalHotKeyBackend.h"

#include "BuildConfig.h"
#include "platform/KeySym.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QTimer>

namespace velkarin {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");
const QString registryInterface = QStringLiteral("org.freedesktop.host.portal.Registry");

// a(sa{sv}): shortcut id and its properties.
using Shortcuts = QList<QPair<QString, QVariantMap>>;

// The portal's code for a request that ended in some other way. It also stands in where there is
// no usable code: an error reply, or a session without a handle.
constexpr uint responseOther = 2;

// Tells a portal that is absent or silent, reported as noService, from one that answered with a
// refusal, reported as a portal response. It also decides whether a failed Register counts as done
// and whether a failed first list still leads to a bind.
bool portalAbsent(const QDBusError &error)
{
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
    case QDBusError::Disconnected:
    case QDBusError::NoServer:
    // A portal without a GlobalShortcuts backend (GNOME before 48, most wlroots desktops).
    case QDBusError::UnknownMethod:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownObject:
        return true;
    default:
        return false;
    }
}

QString pathText(const QVariant &value)
{
    // session_handle is documented as an object path sent as a string; accept both.
    if (value.canConvert<QDBusObjectPath>() && value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

} // namespace

PortalHotKeyBackend::PortalHotKeyBackend(QDBusConnection bus, Pressed pressed)
    : m_bus(std::move(bus))
    , m_pressed(std::move(pressed))
{
    // QtDBus can only marshal the shortcut list that BindShortcuts sends, and read it back from a
    // Response, once both types are registered.
    qDBusRegisterMetaType<QPair<QString, QVariantMap>>();
    qDBusRegisterMetaType<Shortcuts>();
    // One subscription serves all sessions; onActivated() sorts the signals out.
    m_bus.connect(portalService, portalPath, shortcutsInterface, QStringLiteral("Activated"), this,
                  SLOT(onActivated(QDBusMessage)));
    // A restarted portal has forgotten our app id; one that went away answers
    // nothing that is pending.
    auto *watcher = new QDBusServiceWatcher(portalService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &oldOwner, const QString &) {
                m_hostRegistered = false;
                // The old owner is empty when a portal has just started. Registrations that have
                // not heard from a portal yet carry an empty name too, so passing it on would end
                // them all.
                if (!oldOwner.isEmpty())
                    portalGone(oldOwner);
            });
}

PortalHotKeyBackend::~PortalHotKeyBackend()
{
    for (const Bound &bound : std::as_const(m_bound))
        closeSession(bound.session);
}

// Spells the combination with the portal's modifier names: Ctrl+Meta+G becomes "CTRL+LOGO+g", from
// which registerKey() derives the id "ctrl-logo-g". An empty result means that KeySym has no name
// for the key.
QString PortalHotKeyBackend::trigger(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    const QString keyName = KeySym::name(key);
    if (keyName.isEmpty())
        return {};
    QStringList parts;
    if (modifiers & Qt::ControlModifier)
        parts << QStringLiteral("CTRL");
    if (modifiers & Qt::AltModifier)
        parts << QStringLiteral("ALT");
    if (modifiers & Qt::ShiftModifier)
        parts << QStringLiteral("SHIFT");
    if (modifiers & Qt::MetaModifier)
        parts << QStringLiteral("LOGO");
    parts << keyName;
    return parts.join(QLatin1Char('+'));
}

void PortalHotKeyBackend::registerKey(quint32 id, Qt::Key key, Qt::KeyboardModifiers modifiers,
                                      const QString &description, Done done, Waiting waiting)
{
    const QString triggerText = trigger(key, modifiers);
    if (triggerText.isEmpty()) {
        done(HotKeyStatus::unsupportedKey());
        return;
    }
    Registration registration;
    // Stable across runs, so the desktop keeps whatever trigger the user settled on.
    registration.shortcutId = triggerText.toLower().replace(QLatin1Char('+'), QLatin1Char('-'));
    registration.trigger = triggerText;
    registration.description = description.isEmpty() ? triggerText : description;
    registration.done = std::move(done);
    registration.waiting = std::move(waiting);
    // Stored before the first thing that can fail, since finish() finds the done callback only
    // through m_pending.
    m_pending.insert(id, std::move(registration));
    if (!m_bus.isConnected()) {
        finish(id, HotKeyStatus::noService());
        return;
    }
    if (m_hostRegistered)
        createSession(id);
    else
        registerHost(id);
}

void PortalHotKeyBackend::registerHost(quint32 id)
{
    // Unsandboxed apps tell the portal their app id before any other portal
    // call on the connection (xdg-desktop-portal 1.19 and later); older
    // portals lack the interface, and a second registration is an error that
    // changes nothing.
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, registryInterface, QStringLiteral("Register"));
    call << QString::fromLatin1(build::appId) << QVariantMap();
    auto *watcher =
        new QDBusPendingCallWatcher(m_bus.asyncCall(call, int(callTimeout.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<> reply = *w;
        // An answer of any kind from the interface counts, the error for a second registration
        // included. If the portal was absent or lacks the interface the flag stays false and the
        // next registration tries again; this one goes on to createSession() either way.
        if (!reply.isError() || !portalAbsent(reply.error()))
            m_hostRegistered = true;
        // request() looks the id up with operator[], which would add an empty entry for an id that
        // is no longer pending.
        if (m_pending.contains(id))
            createSession(id);
    });
}

void PortalHotKeyBackend::createSession(quint32 id)
{
    // The counter gives each request its own token, "velkarin1" first, and so its own path, by
    // which onResponse() tells registrations apart.
    const QString token = QStringLiteral("velkarin%1").arg(++m_tokenCounter);
    QVariantMap options{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("session_handle_token"), token}};
    request(id, Step::CreateSession, QStringLiteral("CreateSession"), {options}, token);
}

// Runs up to twice in a registration: before the bind, to find a shortcut the desktop already
// holds and spare the user a dialog, and after it, to learn what was kept. `step` tells
// onResponse() which of the two was answered.
void PortalHotKeyBackend::listShortcuts(quint32 id, Step step)
{
    const Registration &registration = m_pending[id];
    const QString token = QStringLiteral("velkarin%1").arg(++m_tokenCounter);
    const QVariantMap options{{QStringLiteral("handle_token"), token}};
    request(id, step, QStringLiteral("ListShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(registration.session)), options}, token);
}

void PortalHotKeyBackend::bindShortcuts(quint32 id)
{
    const Registration &registration = m_pending[id];
    const QString token = QStringLiteral("velkarin%1").arg(++m_tokenCounter);
    const QVariantMap properties{{QStringLiteral("description"), registration.description},
                                 {QStringLiteral("preferred_trigger"), registration.trigger}};
    // One shortcut to a session, so closing the session later ends this hot key and no other.
    const Shortcuts shortcuts{{registration.shortcutId, properties}};
    const QVariantMap options{{QStringLiteral("handle_token"), token}};
    request(id, Step::BindShortcuts, QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(registration.session)), QVariant::fromValue(shortcuts),
             QString(), options},
            token);
}

// Sends one step's call and sets its time limit. The answer comes in two parts: the method reply,
// handled below, only names the request's path, while the result follows in a Response signal,
// handled in onResponse().
void PortalHotKeyBackend::request(quint32 id, Step step, const QString &method, const QVariantList &arguments,
                                  const QString &handleToken)
{
    Registration &registration = m_pending[id];
    registration.step = step;
    // Listen before calling: the Response may follow the reply at once.
    registration.request = requestPath(handleToken);
    watchRequest(registration.request);

    if (step == Step::BindShortcuts) {
        // The user answers the desktop's dialog in their own time.
        if (registration.timer)
            registration.timer->stop();
    } else {
        // One timer serves the registration and starts afresh with each timed step, so the limit
        // holds for a step and not for the whole sequence.
        if (!registration.timer) {
            registration.timer = new QTimer(this);
            registration.timer->setSingleShot(true);
            connect(registration.timer, &QTimer::timeout, this, [this, id] { finish(id, HotKeyStatus::noService()); });
        }
        registration.timer->start(callTimeout);
    }

    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, shortcutsInterface, method);
    call.setArguments(arguments);
    auto *watcher =
        new QDBusPendingCallWatcher(m_bus.asyncCall(call, int(callTimeout.count())), this);
    // The copy tells which request this reply belongs to. If the Response came first, onResponse()
    // has already cleared or replaced the path, and the late reply is ignored.
    const QString expected = registration.request;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id, expected](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const auto it = m_pending.find(id);
        if (it == m_pending.end() || it->request != expected)
            return; // given up on meanwhile
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        // (Qt 6.8 leaves a reply's sender out; the Responses carry it too.)
        if (!reply.isError() && !reply.reply().service().isEmpty())
            it->portal = reply.reply().service();
        // A portal that is there but refuses to list may still accept a bind, so this error skips
        // the first list instead of ending the registration.
        if (reply.isError() && it->step == Step::ListBeforeBind && !portalAbsent(reply.error())) {
            unwatchRequest(expected);
            it->request.clear();
            bindShortcuts(id);
            return;
        }
        if (reply.isError()) {
            finish(id, portalAbsent(reply.error()) ? HotKeyStatus::noService()
                                                   : HotKeyStatus::portalResponse(int(responseOther)));
            return;
        }
        // Portals older than the handle_token convention pick their own path.
        const QString actual = reply.value().path();
        if (actual != expected) {
            unwatchRequest(expected);
            it->request = actual;
            watchRequest(actual);
        }
        if (it->step == Step::BindShortcuts && it->waiting) {
            // Called through a copy, which stays alive even if the callback registers the same id
            // again and so replaces the entry.
            const Waiting waiting = it->waiting;
            waiting();
        }
    });
}

void PortalHotKeyBackend::watchRequest(const QString &path)
{
    m_bus.connect(portalService, path, requestInterface, QStringLiteral("Response"), this,
                  SLOT(onResponse(QDBusMessage)));
}

void PortalHotKeyBackend::unwatchRequest(const QString &path)
{
    m_bus.disconnect(portalService, path, requestInterface, QStringLiteral("Response"), this,
                     SLOT(onResponse(QDBusMessage)));
}

// Moves the registration whose request path the signal carries to its next step. A Response for a
// path that is no longer pending, or with fewer than two arguments, changes nothing.
void PortalHotKeyBackend::onResponse(const QDBusMessage &message)
{
    auto it = m_pending.begin();
    while (it != m_pending.end() && it->request != message.path())
        ++it;
    const QVariantList args = message.arguments();
    if (it == m_pending.end() || args.size() < 2)
        return;
    const quint32 id = it.key();
    // The sender's name ties the registration to this portal process, so that portalGone() can
    // find it.
    if (!message.service().isEmpty())
        it->portal = message.service();
    // Before the next step, whose request() stores a new path in the same field.
    unwatchRequest(it->request);
    it->request.clear();

    const uint response = args.at(0).toUInt();
    const QVariantMap results = qdbus_cast<QVariantMap>(args.at(1));
    const Step step = it->step;
    if (step == Step::CreateSession) {
        // A success without a session handle is of no use and is reported as 2; a code other than
        // 0 is passed on as it came.
        it->session = response == 0 ? pathText(results.value(QStringLiteral("session_handle"))) : QString();
        if (it->session.isEmpty())
            finish(id, HotKeyStatus::portalResponse(response == 0 ? int(responseOther) : int(response)));
        else
            listShortcuts(id, Step::ListBeforeBind);
        return;
    }
    // Whatever the code: GNOME answers a bind it made with 2 and the shortcut.
    const Shortcuts shortcuts = qdbus_cast<Shortcuts>(results.value(QStringLiteral("shortcuts")));
    const bool ours = std::any_of(shortcuts.cbegin(), shortcuts.cend(),
                                  [&](const auto &shortcut) { return shortcut.first == it->shortcutId; });
    // The shortcut's presence decides, at each of the three remaining steps; a first list that has
    // it ends the registration without a bind.
    if (ours) {
        finish(id, HotKeyStatus::registered());
        return;
    }
    switch (step) {
    case Step::ListBeforeBind:
        bindShortcuts(id); // not held yet, or nothing known about earlier binds: ask for it
        return;
    case Step::BindShortcuts:
        // Plasma answers an accepted bind with no shortcuts at all: ask what it kept.
        it->bindResponse = response;
        // The bind's code is kept for the next step, because the list's own code says nothing
        // about the user's choice.
        listShortcuts(id, Step::ListAfterBind);
        return;
    case Step::ListAfterBind:
        // Not bound after all: the user's answer in the desktop's dialog
        // (GNOME's Cancel is response 2 with nothing bound).
        finish(id, HotKeyStatus::portalDeclined(it->bindResponse == 0 ? 1 : int(it->bindResponse)));
        // A bind answered with 0 that left no shortcut was reported as 1, declined; other codes
        // went through unchanged.
        return;
    // Dealt with before the switch.
    case Step::CreateSession:
        return;
    }
}

void PortalHotKeyBackend::portalGone(const QString &owner)
{
    // Only what that portal was asked: the signal may come late, after a new
    // portal took the name and answers newer requests.
    QList<quint32> ids;
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it->portal == owner) {
            // With the session empty, finish() sends no Close to a portal that never knew it.
            it->session.clear(); // gone with the portal
            ids << it.key();
        }
    }
    // A second loop, because finish() erases from m_pending and its callback may add to it, which
    // would upset the iteration above.
    for (quint32 id : std::as_const(ids))
        finish(id, HotKeyStatus::noService());
}

// Ends a registration once: a later call for the same id, say a timeout after an answer, finds no
// entry and returns.
void PortalHotKeyBackend::finish(quint32 id, HotKeyStatus status)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    // Taken out of the map before done runs, so the callback may register the same id again at
    // once.
    Registration registration = std::move(*it);
    m_pending.erase(it);
    // deleteLater, because finish() may be running inside this very timer's timeout signal.
    if (registration.timer)
        registration.timer->deleteLater();
    if (!registration.request.isEmpty())
        unwatchRequest(registration.request);
    // From here m_bound keeps the session open, until unregisterKey() or the destructor closes it.
    if (status.isRegistered())
        m_bound.insert(id, Bound{registration.session, registration.shortcutId});
    else if (!registration.session.isEmpty())
        closeSession(registration.session);
    registration.done(status);
}

void PortalHotKeyBackend::unregisterKey(quint32 id)
{
    const auto it = m_bound.find(id);
    if (it == m_bound.end())
        return;
    closeSession(it->session);
    m_bound.erase(it);
}

void PortalHotKeyBackend::closeSession(const QString &session)
{
    // Fire and forget: nothing to wait for, the session is ours alone.
    m_bus.send(QDBusMessage::createMethodCall(portalService, session, sessionInterface, QStringLiteral("Close")));
}

void PortalHotKeyBackend::onActivated(const QDBusMessage &message)
{
    const QVariantList args = message.arguments();
    if (args.size() < 2)
        return;
    const QString session = args.at(0).value<QDBusObjectPath>().path();
    const QString shortcutId = args.at(1).toString();
    // The shortcut id alone is not enough: two registrations of the same combination share it and
    // differ only in their session.
    for (auto it = m_bound.constBegin(); it != m_bound.constEnd(); ++it) {
        if (it->session == session && it->shortcutId == shortcutId)
            m_pressed(it.key());
    }
}

// Works out the request's path in advance from our unique bus name and the token, so that it can
// be watched before the call: ":1.42" and "velkarin3" give
// "/org/freedesktop/portal/desktop/request/1_42/velkarin3".
QString PortalHotKeyBackend::requestPath(const QString &token) const
{
    QString sender = m_bus.baseService().mid(1); // ":1.42" -> "1_42"
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return portalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

} // namespace velkarin
