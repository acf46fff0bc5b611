#pragma once

#include "platform/HotKeyBackend.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QList>

#include <xcb/xcb.h>

namespace velkarin {

// Passive key grabs on the root windows of Qt's own X connection. A grab is
// refused with BadAccess when another client holds the same combination,
// which a checked request reports at once.
class X11HotKeyBackend final : public HotKeyBackend, public QAbstractNativeEventFilter
{
public:
    // Null when Qt has no X connection (another platform plugin).
    static std::unique_ptr<X11HotKeyBackend> create(Pressed pressed);
    ~X11HotKeyBackend() override;

    void registerKey(quint32 id, Qt::Key key, Qt::KeyboardModifiers modifiers,
                     const QString &description, Done done, Waiting waiting) override;
    void unregisterKey(quint32 id) override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    struct Grab
    {
        xcb_window_t root;
        xcb_keycode_t keycode;
        uint16_t modifiers; // including the lock variant
    };
    struct Entry
    {
        QList<xcb_keycode_t> keycodes;
        uint16_t modifiers; // without lock modifiers
        QList<Grab> grabs;
    };

    // A key of ours by keycode, with the server time of its last event.
    struct KeyTime
    {
        xcb_keycode_t keycode = 0;
        xcb_timestamp_t time = 0;
    };
    // Longer than any usual auto-repeat delay (X's default is 660 ms).
    static constexpr xcb_timestamp_t heldForgottenAfterMs = 1500;

    X11HotKeyBackend(xcb_connection_t *connection, Pressed pressed);
    bool isRepeat(const xcb_key_press_event_t *press);
    uint16_t numLockMask() const;
    void ungrab(const QList<Grab> &grabs);

    xcb_connection_t *m_connection;
    Pressed m_pressed;
    QHash<quint32, Entry> m_entries;
    uint16_t m_lockMask = XCB_MOD_MASK_LOCK; // CapsLock plus NumLock's modifier, ignored on presses
    KeyTime m_held;        // our combination's key, down since this press
    KeyTime m_lastRelease; // its last release
};

} // namespace velkarin
