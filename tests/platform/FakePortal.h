#pragma once

#include <QDBusVirtualObject>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <optional>

// A stand-in for xdg-desktop-portal's GlobalShortcuts interface (and the host
// app registry), for tests on a private session bus. It speaks the real
// interface: CreateSession and BindShortcuts answer through Request objects'
// Response signals, Session.Close ends a session, and Activated is sent to the
// session's owner. Tests steer it through org.velkarin.test.FakePortal:
// Activate(s shortcut_id) -> u sessions signalled, Calls() -> as, and in
// Ask mode Answer(b add) -> b, which answers the bind held open meanwhile.
class FakePortal : public QDBusVirtualObject
{
    Q_OBJECT

public:
    // NoShortcuts: a portal without a GlobalShortcuts backend (GNOME before 48).
    // BindEmpty: an accepted bind answered with no shortcuts, as Plasma does;
    // ListShortcuts then shows what was kept. Remembered: ctrl-logo-g was bound
    // in an earlier run, and the desktop still holds it. GnomeAdd, GnomeCancel:
    // as GNOME 48 answers its dialog's Add and Cancel (response 2 both times,
    // with the bound shortcut after Add). Ask: the bind waits for Answer, as a
    // dialog waits for the user, then answers as GNOME does.
    enum class Mode { Accept, Decline, BindNone, RefuseSession, NoShortcuts, BindEmpty, Remembered, GnomeAdd,
                      GnomeCancel, Ask };

    explicit FakePortal(Mode mode, QObject *parent = nullptr);

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;
    QString introspect(const QString &path) const override;

private:
    struct Session
    {
        QString owner;
        QStringList shortcuts;
    };

    void reply(const QDBusMessage &message, const QVariantList &arguments = {});
    void fail(const QDBusMessage &message, const QString &text);
    void respond(const QString &requestPath, const QString &destination, uint response, const QVariantMap &results);
    QString handlePath(const QString &kind, const QDBusMessage &message, const QString &token) const;

    Mode m_mode;
    QStringList m_calls;
    QHash<QString, Session> m_sessions;
    QSet<QString> m_portalUsers;   // peers that made a portal call
    QSet<QString> m_registered;    // peers that registered an app id
    QStringList m_remembered;      // shortcut ids bound in earlier sessions
    quint64 m_counter = 0;
    // Ask mode: the bind that waits for Answer.
    struct HeldBind
    {
        QString request;
        QString owner;
        QString session;
        QStringList shortcuts;
    };
    std::optional<HeldBind> m_held;
    void answerBind(const QString &request, const QString &owner, const QString &session, bool add,
                    const QStringList &shortcuts);
};
