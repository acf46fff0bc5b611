#pragma once

namespace velkarin::WindowSystem {

// Which window system Qt's platform plugin talks to; decided once, at start.
// The one place that tells them apart: everything else asks a question of
// its own (PanelSurface, TrayHost, WindowDecorations) and gets its answer here.

// Qt's Wayland plugin (any compositor).
bool isWayland();

// Qt's X11 plugin (xcb), also under XWayland.
bool isX11();

// Whether the window system ignores a clipboard set by a client without the
// keyboard focus (Wayland compositors do; X11 lets any client own it).
bool clipboardNeedsFocus();

} // namespace velkarin::WindowSystem
