#pragma once

#include "platform/HotKeyStatus.h"

#include <QString>
#include <Qt>
#include <functional>
#include <memory>

namespace velkarin {

// One way of obtaining system-wide key combinations (X11 grabs, the desktop
// portal, or none). GlobalHotKey keeps one backend for the whole run and
// talks to it in ids; backends know nothing of actions.
class HotKeyBackend
{
public:
    // Called with a registered id each time its combination is pressed.
    using Pressed = std::function<void(quint32 id)>;
    // Called once per registerKey with the outcome; may be called before
    // registerKey returns.
    using Done = std::function<void(HotKeyStatus status)>;
    // Called when the desktop is asking the user to confirm (its dialog is
    // open), before `done`; it may never be called.
    using Waiting = std::function<void()>;

    virtual ~HotKeyBackend();

    virtual void registerKey(quint32 id, Qt::Key key, Qt::KeyboardModifiers modifiers,
                             const QString &description, Done done, Waiting waiting) = 0;
    // Only for ids whose registration succeeded.
    virtual void unregisterKey(quint32 id) = 0;

    // The backend for this run: VELKARIN_HOTKEY_BACKEND ("x11", "portal",
    // "none") if set, else by the Qt platform plugin.
    static std::unique_ptr<HotKeyBackend> create(Pressed pressed);
};

} // namespace velkarin
