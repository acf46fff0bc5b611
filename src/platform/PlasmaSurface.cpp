#include "platform/PlasmaSurface.h"

#include "platform/WaylandGlobals.h"
#include "plasma-shell-client-protocol.h"

#include <QHash>
#include <QWindow>

#include <wayland-client.h>

namespace velkarin::PlasmaSurface {

namespace {

// set_skip_switcher is the newest request used.
constexpr uint32_t wantedVersion = ORG_KDE_PLASMA_SURFACE_SET_SKIP_SWITCHER_SINCE_VERSION;

org_kde_plasma_shell *shell()
{
    static org_kde_plasma_shell *const bound = reinterpret_cast<org_kde_plasma_shell *>(
        WaylandGlobals::bind(&org_kde_plasma_shell_interface, wantedVersion));
    return bound;
}

QHash<QWindow *, org_kde_plasma_surface *> surfaces;

} // namespace

bool place(QWindow *window, const QPoint &position)
{
    if (!window || !shell())
        return false;
    wl_surface *surface = WaylandGlobals::surface(window);
    if (!surface)
        return false;
    // Qt gives the window a new surface on each show. The one made for the
    // last show is let go only now: letting it go as the window hides, right
    // after Qt destroyed its surface, crashed the app under KWin.
    org_kde_plasma_surface *&plasmaSurface = surfaces[window];
    if (plasmaSurface)
        org_kde_plasma_surface_destroy(plasmaSurface);
    plasmaSurface = org_kde_plasma_shell_get_surface(shell(), surface);
    const uint32_t version = org_kde_plasma_shell_get_version(shell());
    if (version >= ORG_KDE_PLASMA_SURFACE_SET_SKIP_TASKBAR_SINCE_VERSION)
        org_kde_plasma_surface_set_skip_taskbar(plasmaSurface, 1);
    if (version >= ORG_KDE_PLASMA_SURFACE_SET_SKIP_SWITCHER_SINCE_VERSION)
        org_kde_plasma_surface_set_skip_switcher(plasmaSurface, 1);
    org_kde_plasma_surface_set_position(plasmaSurface, position.x(), position.y());
    wl_display_flush(WaylandGlobals::display());
    return true;
}

} // namespace velkarin::PlasmaSurface
