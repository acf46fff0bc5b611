#include "platform/GlobalHotKey.h"

#include "platform/HotKeyBackend.h"

#include <QCoreApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QPointer>
#include <QtGlobal>

namespace velkarin {

namespace {

Q_LOGGING_CATEGORY(lcHotKey, "velkarin.hotkey", QtWarningMsg)

// Class-wide state, touched on the GUI thread only.
QHash<quint32, GlobalHotKey::Action> actions;
quint32 nextId = 1;

void runAction(quint32 id)
{
    // Looked up when it runs, so a press queued just before a teardown does
    // not reach an action whose owner may be gone.
    const auto it = actions.constFind(id);
    if (it == actions.constEnd())
        return;
    const GlobalHotKey::Action action = *it; // the action may tear its own hot key down
    action();
}

void pressed(quint32 id)
{
    // Never inside the native handler: the action may open windows or spin
    // the event loop, which must not happen while the event is being handled.
    QMetaObject::invokeMethod(qApp, [id] { runAction(id); }, Qt::QueuedConnection);
}

// What went wrong and what the user can do, after the status number. Only a
// grab the X server refused as taken (BadAccess) means another application.
const char *refusalReason(HotKeyStatus status)
{
    switch (status.source) {
    case HotKeyStatus::Source::X11Error:
        return status.code == 10 ? "combo likely taken by another app"
                                 : "the X server refused the grab; bind `velkarin --toggle` to a key: see README";
    case HotKeyStatus::Source::PortalResponse:
        return status.code == 1
            ? "the shortcut was declined in the desktop's dialog; change it in the desktop's shortcut settings"
            : "the desktop's global-shortcut service refused the request; bind `velkarin --toggle` to a key: see README";
    case HotKeyStatus::Source::PortalDeclined:
        return "the shortcut was not added in the desktop's dialog; the search panel offers to ask again";
    case HotKeyStatus::Source::Ours:
        break;
    }
    return status.code == HotKeyStatus::unsupportedKeyCode
        ? "the desktop's global-shortcut service cannot name this key; bind `velkarin --toggle` to a key: see README"
        : "the desktop offers no global-shortcut service; bind `velkarin --toggle` to a key: see README";
}

HotKeyBackend &backend()
{
    // Made on first use; this is where the X11 event filter is installed, once
    // per run. Never destroyed: it must outlive every hot key, and tearing it
    // down after the application object is gone would touch a dead event loop.
    static HotKeyBackend *const instance = HotKeyBackend::create(pressed).release();
    return *instance;
}

} // namespace

void GlobalHotKey::create(Qt::Key key, Qt::KeyboardModifiers modifiers, Action action, QObject *context,
                          Result result, const QString &description, Waiting waiting)
{
    const quint32 id = nextId++;
    actions.insert(id, std::move(action));
    QPointer<QObject> guard(context);
    HotKeyBackend::Waiting asking;
    if (waiting) {
        asking = [guard, waiting] {
            QMetaObject::invokeMethod(
                qApp,
                [guard, waiting] {
                    if (guard)
                        waiting();
                },
                Qt::QueuedConnection);
        };
    }
    backend().registerKey(id, key, modifiers, description, [id, guard, result](HotKeyStatus status) {
        GlobalHotKey *hotKey = nullptr;
        if (status.isRegistered()) {
            hotKey = new GlobalHotKey(id);
        } else {
            qCWarning(lcHotKey, "Velkarin: hotkey registration FAILED (status=%d) — %s", status.code,
                      refusalReason(status));
            actions.remove(id);
        }
        // Deliver from the event loop, never from within create().
        QMetaObject::invokeMethod(
            qApp,
            [guard, result, hotKey, status] {
                std::unique_ptr<GlobalHotKey> owned(hotKey);
                if (guard)
                    result(std::move(owned), status);
            },
            Qt::QueuedConnection);
    }, std::move(asking));
}

GlobalHotKey::GlobalHotKey(quint32 id)
    : m_id(id)
{
}

GlobalHotKey::~GlobalHotKey()
{
    backend().unregisterKey(m_id);
    actions.remove(m_id);
}

bool GlobalHotKey::hasAction(quint32 id)
{
    return actions.contains(id);
}

} // namespace velkarin
