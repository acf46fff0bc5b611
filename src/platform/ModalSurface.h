#pragma once

class QWindow;

namespace velkarin::ModalSurface {

// GNOME's compositor (mutter) puts a window without a parent at the first free
// spot it finds, often the screen's top-left corner, but centres a modal
// dialog on the monitor in use. Its gtk_shell1 protocol lets a client say that
// a window is a modal dialog; no other compositor offers it.

// Marks the current surface of `window` a modal dialog. It must come before
// the surface's first frame: call it on each show's first Expose (Qt gives the
// window a new surface on each show). False where the compositor has no
// gtk_shell1 or the window has no surface.
bool mark(QWindow *window);

// Marks each show's surface of `window` (a dialog's window, before its first
// show) as mark() does, once per show: at the show's first Expose, not again
// at an Expose after the window was only covered or suspended meanwhile.
void follow(QWindow *window);

} // namespace velkarin::ModalSurface
