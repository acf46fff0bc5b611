#pragma once

namespace velkarin::Compositor {

// Whether translucent windows are blended with what lies beneath them. On X11
// that takes a compositing manager, which owns the selection
// _NET_WM_CM_S<screen>; it can come and go while we run, and the answer
// follows it (from the X server's notices, without a round trip per call).
// Wayland compositors always composite.
bool isActive();

} // namespace velkarin::Compositor
