#pragma once

#include "platform/HotKeyBackend.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <chrono>

class QDBusMessage;
class QDBusPendingCallWatcher;
class QTimer;

namespace velkarin {

// Hot keys through the org.freedesktop.portal.GlobalShortcuts desktop portal
// (Wayland desktops): one portal session per hot key holding one shortcut,
// whose id is derived from the combination so the desktop remembers the
// user's choice across runs. A shortcut the desktop already holds for us is
// used as it is (ListShortcuts first): binding again would ask the user again
// (Plasma opens its settings on each bind). The session stays open for the
// whole run: the desktop drops the grab with it.
//
// Desktops answer a bind differently: GNOME 48 sends response 2 together with
// the shortcut it bound, Plasma 0 with no shortcuts at all. So a bind counts
// as done when our shortcut is in its answer or in a ListShortcuts that
// follows, whatever the response code, and as declined otherwise. The desktop
// may show the user a dialog first, for as long as they take: the bind has no
// time limit, and the session is never closed while it is pending (GNOME's
// portal backend falls over when its dialog outlives the session).
class PortalHotKeyBackend final : public QObject, public HotKeyBackend
{
    Q_OBJECT

public:
    // Method calls and the answers the desktop gives by itself; the first call
    // may wait for the bus to start the portal (at login, on a busy machine),
    // which the bus allows 25 s.
    static constexpr std::chrono::milliseconds callTimeout{25000};

    PortalHotKeyBackend(QDBusConnection bus, Pressed pressed);
    ~PortalHotKeyBackend() override;

    void registerKey(quint32 id, Qt::Key key, Qt::KeyboardModifiers modifiers,
                     const QString &description, Done done, Waiting waiting) override;
    void unregisterKey(quint32 id) override;

    // The trigger as the shortcuts specification spells it ("CTRL+LOGO+g");
    // empty for a key it cannot name.
    static QString trigger(Qt::Key key, Qt::KeyboardModifiers modifiers);

private Q_SLOTS:
    void onResponse(const QDBusMessage &message);
    void onActivated(const QDBusMessage &message);

private:
    // ListBeforeBind: does the desktop hold our shortcut already? ListAfterBind:
    // a bind answered without it: was it kept all the same?
    enum class Step { CreateSession, ListBeforeBind, BindShortcuts, ListAfterBind };
    struct Registration
    {
        QString shortcutId;
        QString trigger;
        QString description;
        Done done;
        Waiting waiting;
        QString session;     // set once the session exists
        QString request;     // the Request object being waited for
        Step step = Step::CreateSession;
        uint bindResponse = 0;
        QString portal;      // the unique name of the portal that answered last
        // Limits a step the desktop answers by itself; none while the user decides.
        QTimer *timer = nullptr;
    };

    void registerHost(quint32 id);
    void createSession(quint32 id);
    void listShortcuts(quint32 id, Step step);
    void bindShortcuts(quint32 id);
    // Calls `method` on the portal and waits for its Request's Response.
    void request(quint32 id, Step step, const QString &method, const QVariantList &arguments,
                 const QString &handleToken);
    void watchRequest(const QString &path);
    void unwatchRequest(const QString &path);
    // The portal `owner` left the bus: what it was asked for will never be answered.
    void portalGone(const QString &owner);
    void finish(quint32 id, HotKeyStatus status);
    void closeSession(const QString &session);
    QString requestPath(const QString &token) const;

    QDBusConnection m_bus;
    Pressed m_pressed;
    bool m_hostRegistered = false; // reset whenever the portal service (re)starts
    quint64 m_tokenCounter = 0;
    QHash<quint32, Registration> m_pending;
    struct Bound
    {
        QString session;
        QString shortcutId;
    };
    QHash<quint32, Bound> m_bound;
};

} // namespace velkarin
