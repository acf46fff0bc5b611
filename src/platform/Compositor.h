#pragma once

namespace velkarin::Compositor {

// Whether translucent windows are blended with what lies beneath them. On X11
// that takes a compositing manager, which owns the selection
// _NET_WM_CM_S<screen>; it can come and go while we run, so ask each time.
// Wayland compositors always composite.
bool isActive();

} // namespace velkarin::Compositor
