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
// (GNOME allows one bind per session; Plasma opens its settings on each). The
// desktop may ask the user to confirm; a missing portal, a decline or a silent
// portal is a refusal.
class PortalHotKeyBackend final : public QObject, public HotKeyBackend
{
    Q_OBJECT

public:
    struct Timeouts
    {
        // Method calls and the session's creation, which the desktop answers by
        // itself; the first call may wait for the bus to start the portal (at
        // login, on a busy machine), which the bus allows 25 s.
        std::chrono::milliseconds call{25000};
        // Binding: the desktop may show the user a dialog first.
        std::chrono::milliseconds bind{60000};
    };

    PortalHotKeyBackend(QDBusConnection bus, Pressed pressed);
    PortalHotKeyBackend(QDBusConnection bus, Pressed pressed, Timeouts timeouts);
    ~PortalHotKeyBackend() override;

    void registerKey(quint32 id, Qt::Key key, Qt::KeyboardModifiers modifiers,
                     const QString &description, Done done) override;
    void unregisterKey(quint32 id) override;

    // The trigger as the shortcuts specification spells it ("CTRL+LOGO+g");
    // empty for a key it cannot name.
    static QString trigger(Qt::Key key, Qt::KeyboardModifiers modifiers);

private Q_SLOTS:
    void onResponse(const QDBusMessage &message);
    void onActivated(const QDBusMessage &message);

private:
    // ListBeforeBind: does the desktop hold our shortcut already? ListAfterBind:
    // a bind answered with no shortcuts at all (Plasma): was ours kept?
    enum class Step { CreateSession, ListBeforeBind, BindShortcuts, ListAfterBind };
    struct Registration
    {
        QString shortcutId;
        QString trigger;
        QString description;
        Done done;
        QString session;     // set once the session exists
        QString request;     // the Request object being waited for
        Step step = Step::CreateSession;
        QTimer *timer = nullptr;
    };

    void registerHost(quint32 id);
    void createSession(quint32 id);
    void listShortcuts(quint32 id, Step step);
    void bindShortcuts(quint32 id);
    // Calls `method` on the portal and waits for its Request's Response.
    void request(quint32 id, Step step, const QString &method, const QVariantList &arguments,
                 const QString &handleToken, std::chrono::milliseconds timeout);
    void watchRequest(const QString &path);
    void unwatchRequest(const QString &path);
    void finish(quint32 id, HotKeyStatus status);
    void closeSession(const QString &session);
    QString requestPath(const QString &token) const;

    QDBusConnection m_bus;
    Pressed m_pressed;
    Timeouts m_timeouts;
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
