#pragma once

#include <QString>

namespace velkarin::BackgroundClipboard {

// Copies for the desktop's launchers, which ask while they hold the keyboard.
// Wayland compositors ignore a clipboard set by a client without keyboard
// focus; Plasma's clipboard service (klipper) takes it on our behalf. X11
// lets any client own the clipboard.

// Whether a copy made now would reach the clipboard.
bool canCopy();

void copy(const QString &text);

} // namespace velkarin::BackgroundClipboard
