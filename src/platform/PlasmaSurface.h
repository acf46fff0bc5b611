#pragma once

#include <QHash>
#include <QPoint>

#include <memory>

class QWindow;
struct org_kde_plasma_surface;

namespace velkarin {

class PlasmaShell;

// KWin (Plasma's compositor) lets a Wayland client place its window and keep
// it out of the task manager and the window switcher (the org_kde_plasma_shell
// protocol), which plain Wayland does not.
class PlasmaSurface
{
public:
    // Null where the compositor offers no plasma shell (every compositor but KWin).
    static std::unique_ptr<PlasmaSurface> bind();
    ~PlasmaSurface();

    // Places the shown `window` at `position` (global coordinates) and keeps
    // it out of task bars and switchers. False where the window has no
    // surface yet, or the compositor went away.
    bool place(QWindow *window, const QPoint &position);

    // Lets go of what place() made for the window's current surface. Before
    // Qt destroys that surface (as the window hides): the protocol wants the
    // plasma surface destroyed first.
    void release(QWindow *window);

private:
    explicit PlasmaSurface(std::unique_ptr<PlasmaShell> shell);

    std::unique_ptr<PlasmaShell> m_shell;
    QHash<QWindow *, org_kde_plasma_surface *> m_surfaces;
};

} // namespace velkarin
