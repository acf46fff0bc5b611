#pragma once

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
    // Statuses other than success; the X11 backend reports X error codes
    // (10 is BadAccess) and the portal backend its Request response codes
    // (1 declined by the user, 2 failed) besides these.
    static constexpr int Registered = 0;
    static constexpr int NoService = -1;    // no hot-key service on this desktop, or it did not answer
    static constexpr int UnsupportedKey = -2; // the key cannot be expressed to the service

    // Called with a registered id each time its combination is pressed.
    using Pressed = std::function<void(quint32 id)>;
    // Called once per registerKey with Registered or a refusal status; may be
    // called before registerKey returns.
    using Done = std::function<void(int status)>;

    virtual ~HotKeyBackend();

    virtual void registerKey(quint32 id, Qt::Key key, Qt::KeyboardModifiers modifiers,
                             const QString &description, Done done) = 0;
    // Only for ids whose registration succeeded.
    virtual void unregisterKey(quint32 id) = 0;

    // The backend for this run: VELKARIN_HOTKEY_BACKEND ("x11", "portal",
    // "none") if set, else by the Qt platform plugin.
    static std::unique_ptr<HotKeyBackend> create(Pressed pressed);
};

} // namespace velkarin
