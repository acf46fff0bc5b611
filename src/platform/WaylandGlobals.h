#pragma once

#include <QByteArray>
#include <cstdint>

struct wl_display;
struct wl_interface;
struct wl_proxy;
struct wl_surface;
class QWindow;

namespace velkarin::WaylandGlobals {

// The globals the Wayland compositor offers on Qt's own connection, read once
// through an event queue of our own (nothing here dispatches Qt's events).
// Empty when the application does not run on Qt's Wayland plugin.

// Qt's connection; null off Wayland.
wl_display *display();

// The version the compositor offers of `interface`; 0 where it offers none.
uint32_t version(const QByteArray &interface);

// Binds `interface` at min(version offered, `wanted`); null where none is offered.
wl_proxy *bind(const wl_interface *interface, uint32_t wanted);

// The Wayland surface Qt made for `window`'s current show; null off Wayland or before it.
wl_surface *surface(QWindow *window);

// Hands out what arrived for the objects bound here. None of them has a
// listener, so this only drops their events, which would otherwise pile up.
void dropPendingEvents();

} // namespace velkarin::WaylandGlobals
