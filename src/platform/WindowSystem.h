#pragma once

namespace velkarin::WindowSystem {

// Which window system Qt's platform plugin talks to; decided once, at start.
// The one place that tells them apart: everything else asks a question of
// its own (PanelSurface, TrayHost, WindowDecorations) and gets its answer here.

// Qt's Wayland plugin (any compositor).
bool isWayland();

// Qt's X11 plugin (xcb), also under XWayland.
bool isX11();

} // namespace velkarin::WindowSystem
