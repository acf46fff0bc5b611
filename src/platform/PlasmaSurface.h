#pragma once

#include <QPoint>

class QWindow;

namespace velkarin::PlasmaSurface {

// KWin (Plasma's compositor) lets a Wayland client place its window and keep
// it out of the task manager and the window switcher (the org_kde_plasma_shell
// protocol), which plain Wayland does not. The panel uses it where KWin offers it.

// Places the shown `window` at `position` (global coordinates) and keeps it
// out of task bars and switchers. False where the compositor has no such
// protocol (every compositor but KWin) or the window has no surface yet.
bool place(QWindow *window, const QPoint &position);

} // namespace velkarin::PlasmaSurface
