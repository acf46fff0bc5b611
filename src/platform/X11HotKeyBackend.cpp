#include "platform/X11HotKeyBackend.h"

#include "platform/KeySym.h"

#include <QGuiApplication>

#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace velkarin {

namespace {

constexpr xcb_keysym_t keysymNumLock = 0xff7f;

// The core modifier bits of a key event's state (the rest are buttons and the XKB group).
constexpr uint16_t modifierBits = 0xff;

uint16_t xModifiers(Qt::KeyboardModifiers modifiers)
{
    uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4; // Super on every current keymap
    return mask;
}

QList<xcb_keycode_t> keycodesFor(xcb_connection_t *connection, xcb_keysym_t keysym)
{
    QList<xcb_keycode_t> result;
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(connection);
    if (!symbols)
        return result;
    if (xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keysym)) {
        for (xcb_keycode_t *code = codes; *code != XCB_NO_SYMBOL; ++code) {
            if (!result.contains(*code))
                result.append(*code);
        }
        std::free(codes);
    }
    xcb_key_symbols_free(symbols);
    return result;
}

QList<xcb_window_t> roots(xcb_connection_t *connection)
{
    QList<xcb_window_t> result;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem; xcb_screen_next(&it))
        result.append(it.data->root);
    return result;
}

} // namespace

std::unique_ptr<X11HotKeyBackend> X11HotKeyBackend::create(Pressed pressed)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Under other platform plugins the interface may exist with no connection behind it.
    if (!x11 || !x11->connection())
        return nullptr;
    return std::unique_ptr<X11HotKeyBackend>(new X11HotKeyBackend(x11->connection(), std::move(pressed)));
}

X11HotKeyBackend::X11HotKeyBackend(xcb_connection_t *connection, Pressed pressed)
    : m_connection(connection)
    , m_pressed(std::move(pressed))
{
    qGuiApp->installNativeEventFilter(this);
}

X11HotKeyBackend::~X11HotKeyBackend()
{
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
}

uint16_t X11HotKeyBackend::numLockMask() const
{
    // NumLock's modifier bit depends on the keymap (usually Mod2): look it up.
    const QList<xcb_keycode_t> numLock = keycodesFor(m_connection, keysymNumLock);
    if (numLock.isEmpty())
        return 0;
    xcb_get_modifier_mapping_reply_t *reply =
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
    if (!reply)
        return 0;
    uint16_t mask = 0;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            if (numLock.contains(codes[modifier * perModifier + i]))
                mask |= uint16_t(1u << modifier);
        }
    }
    std::free(reply);
    return mask;
}

void X11HotKeyBackend::registerKey(quint32 id, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString &,
                                   Done done, Waiting)
{
    const std::optional<quint32> keysym = KeySym::fromQtKey(key);
    const QList<xcb_keycode_t> keycodes = keysym ? keycodesFor(m_connection, *keysym) : QList<xcb_keycode_t>();
    if (keycodes.isEmpty()) {
        done(HotKeyStatus::unsupportedKey());
        return;
    }

    const uint16_t mods = xModifiers(modifiers);
    const uint16_t numLock = numLockMask();
    m_lockMask = XCB_MOD_MASK_LOCK | numLock;
    // Grabs match the modifier state exactly, so with NumLock or CapsLock on
    // the plain combination would not fire: grab each lock variant too.
    QList<uint16_t> variants = {0, XCB_MOD_MASK_LOCK};
    if (numLock)
        variants += {numLock, uint16_t(numLock | XCB_MOD_MASK_LOCK)};

    // Send every grab first, then check them: one round trip in all.
    QList<Grab> grabs;
    QList<xcb_void_cookie_t> cookies;
    for (xcb_window_t root : roots(m_connection)) {
        for (xcb_keycode_t keycode : keycodes) {
            for (uint16_t variant : variants) {
                const Grab grab{root, keycode, uint16_t(mods | variant)};
                grabs.append(grab);
                cookies.append(xcb_grab_key_checked(m_connection, 1, root, grab.modifiers, keycode,
                                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            }
        }
    }
    HotKeyStatus status = HotKeyStatus::registered();
    QList<Grab> held;
    for (qsizetype i = 0; i < cookies.size(); ++i) {
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookies[i])) {
            if (status.isRegistered())
                status = HotKeyStatus::x11Error(error->error_code);
            std::free(error);
        } else {
            held.append(grabs[i]);
        }
    }
    if (!status.isRegistered()) {
        // Holding only some variants would make the key work or not depending on NumLock.
        ungrab(held);
        done(status);
        return;
    }
    m_entries.insert(id, Entry{keycodes, mods, held});
    done(HotKeyStatus::registered());
}

void X11HotKeyBackend::unregisterKey(quint32 id)
{
    const auto it = m_entries.constFind(id);
    if (it == m_entries.constEnd())
        return;
    ungrab(it->grabs);
    m_entries.erase(it);
}

void X11HotKeyBackend::ungrab(const QList<Grab> &grabs)
{
    for (const Grab &grab : grabs)
        xcb_ungrab_key(m_connection, grab.keycode, grab.root, grab.modifiers);
    xcb_flush(m_connection);
}

bool X11HotKeyBackend::isRepeat(const xcb_key_press_event_t *press)
{
    // X repeats a held key as more presses: with detectable auto-repeat as
    // presses alone, otherwise as release-press pairs sharing one timestamp.
    // One physical press is one action, whatever the repeat rate. A release
    // we never saw is forgotten once no press came for a while.
    const bool pairedWithRelease = press->time == m_lastRelease.time && press->detail == m_lastRelease.keycode;
    const bool stillHeld = m_held.keycode == press->detail
        && press->time - m_held.time <= heldForgottenAfterMs;
    m_held = {press->detail, press->time};
    return pairedWithRelease || stillHeld;
}

bool X11HotKeyBackend::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const uint8_t type = event->response_type & ~0x80;
    if (type == XCB_KEY_RELEASE) {
        const auto *release = static_cast<const xcb_key_release_event_t *>(message);
        if (release->detail == m_held.keycode) {
            m_held = {};
            m_lastRelease = {release->detail, release->time};
        }
        return false;
    }
    if (type != XCB_KEY_PRESS)
        return false;
    const auto *press = static_cast<const xcb_key_press_event_t *>(message);
    const uint16_t state = press->state & modifierBits & ~m_lockMask;
    QList<quint32> matched;
    for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it) {
        if (it->modifiers == state && it->keycodes.contains(press->detail))
            matched.append(it.key());
    }
    if (!matched.isEmpty() && !isRepeat(press)) {
        for (quint32 id : matched)
            m_pressed(id);
    }
    // Not consumed: the press is on the root window, which Qt has no window
    // for, and other filters in the process may want to see it.
    return false;
}

} // namespace velkarin
