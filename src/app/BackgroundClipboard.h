#pragma once

#include <QString>

namespace velkarin::BackgroundClipboard {

// Copies for the desktop's launchers, which ask while they hold the keyboard.
// Where the window system ignores a clipboard set by a client without the
// keyboard focus (WindowSystem::clipboardNeedsFocus), the desktop's clipboard
// service (klipper), where one runs, takes it on our behalf.

// Whether a copy made now would reach the clipboard.
bool canCopy();

void copy(const QString &text);

} // namespace velkarin::BackgroundClipboard
