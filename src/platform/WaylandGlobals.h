#pragma once

#include <QByteArray>

struct wl_display;
struct wl_surface;
class QWindow;

namespace velkarin::WaylandGlobals {

// What the Wayland compositor offers on Qt's own connection. No object is kept
// between calls: under QT_WAYLAND_RECONNECT (Qt 6.7 and later; Plasma 6 sets
// it) Qt reconnects after a compositor restart, and a registry or object kept
// from the old connection would point into freed memory. Objects we hold are
// bound through Qt's client extensions, which Qt binds anew then.

// Qt's connection; null off Wayland.
wl_display *display();

// Whether the compositor offers `interface`: one round trip on a queue of our
// own (so nothing here dispatches Qt's events), once per interface and connection.
bool offered(const QByteArray &interface);

// The Wayland surface Qt made for `window`'s current show; null off Wayland or before it.
wl_surface *surface(QWindow *window);

} // namespace velkarin::WaylandGlobals
