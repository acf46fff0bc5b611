#pragma once

#include "platform/HotKeyStatus.h"

#include <QString>
#include <Qt>
#include <functional>
#include <memory>

class QObject;

namespace velkarin {

// One system-wide key combination with an action, e.g.
//
//   GlobalHotKey::create(Qt::Key_G, Qt::ControlModifier | Qt::MetaModifier,
//                        [this] { togglePanel(); }, this,
//                        [this](std::unique_ptr<GlobalHotKey> key, HotKeyStatus) { m_hotKey = std::move(key); });
//
// The result arrives on the GUI thread after create() has returned: the
// registered hot key, or null when the system refuses (then one line is
// logged to velkarin.hotkey with the backend's status), with the status.
// Where the desktop asks the user to confirm first, `waiting` runs before it
// (on the GUI thread): the result may then take as long as the user does.
// The action runs on the GUI thread, queued after the event that triggered
// it has been handled, once per press.
// Destroying the hot key unregisters the combination.
//
// Backends: X11 grabs under the xcb platform, the GlobalShortcuts desktop
// portal under Wayland, refusal anywhere else. GUI thread only.
class GlobalHotKey
{
public:
    using Action = std::function<void()>;
    using Result = std::function<void(std::unique_ptr<GlobalHotKey>, HotKeyStatus)>;
    using Waiting = std::function<void()>;

    // `description` tells the user what the combination does where the
    // desktop asks them to confirm it (the portal). `context` must not be
    // null; if it is gone when the result is ready, the hot key is
    // unregistered and `result` is not called. Needs the QGuiApplication.
    static void create(Qt::Key key, Qt::KeyboardModifiers modifiers, Action action, QObject *context,
                       Result result, const QString &description = QString(), Waiting waiting = {});

    ~GlobalHotKey();
    GlobalHotKey(const GlobalHotKey &) = delete;
    GlobalHotKey &operator=(const GlobalHotKey &) = delete;

    // 1, 2, 3, … in order of creation, never reused within a run.
    quint32 id() const { return m_id; }

    // Whether the class-wide table holds an action for `id`.
    static bool hasAction(quint32 id);

private:
    explicit GlobalHotKey(quint32 id);

    quint32 m_id;
};

} // namespace velkarin
