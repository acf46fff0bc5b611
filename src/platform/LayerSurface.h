#pragma once

#include <functional>

class QWindow;

namespace velkarin::LayerSurface {

// wlroots desktops (sway, Hyprland, …) offer the layer shell: a surface above
// the windows, placed by its client and listed in no task bar or window
// switcher. Qt gives a window that role from 6.5 on, through LayerShellQt; a
// build without it (Debian 12's Qt 6.4) has none.

// Whether this build and the compositor offer it.
bool available();

// Gives `window` the layer role, covering its whole screen above the windows
// (full-screen ones too) and keeping the keyboard while shown: sway 1.10
// takes the keyboard at once from a surface that asks for it only on demand.
// Before the window's first show. False where the layer shell is not available.
bool adopt(QWindow *window);

// Runs `then` once a URL just opened from the adopted `window` has gone to
// the browser (see ActivationHandOver), at once for any other window. Qt
// (6.8) waits for an activation token from the window with the keyboard
// before it starts the browser, and the request is lost when a layer surface
// goes first (its hide destroys it).
void afterHandOver(QWindow *window, const std::function<void()> &then);

} // namespace velkarin::LayerSurface
