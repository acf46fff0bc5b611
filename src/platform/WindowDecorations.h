#pragma once

namespace velkarin::WindowDecorations {

// Qt before 6.8 starts EGL, Mesa and LLVM (some 50 MiB resident) at the first
// Wayland window only to learn whether it may draw title bars of its own. We
// never want those: compositors with server-side decorations draw ours, and
// elsewhere our dialogs draw their own (DialogTitleBar). Qt's switch is an
// environment variable, read once, as the first window is shown.

// Turns Qt's own title bars off, unless the environment already decides.
// Call before the application object exists.
void turnOffQtsOwn();

// Takes our setting out of the environment again once Qt has read it (at the
// first window shown), so that programs we start, a Qt browser on GNOME say,
// keep their title bars. Call once the application object exists.
void forgetOnceRead();

// The same, now: before starting another program.
void forget();

// Whether the window system leaves our dialogs' title bars to us: a Wayland
// compositor without server-side decorations (GNOME's), where Qt 6.4 would
// draw its fallback bar with buttons no dialog has.
bool drawnByUs();

} // namespace velkarin::WindowDecorations
