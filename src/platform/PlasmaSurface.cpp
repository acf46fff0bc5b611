#include "platform/PlasmaSurface.h"

#include "platform/PlasmaShell.h"
#include "platform/WaylandGlobals.h"
#include "platform/WindowSystem.h"

#include <QWindow>

#include <wayland-client.h>

namespace velkarin {

std::unique_ptr<PlasmaSurface> PlasmaSurface::bind()
{
    if (!WindowSystem::isWayland())
        return nullptr;
    auto shell = std::make_unique<PlasmaShell>();
    if (!shell->isActive())
        return nullptr;
    return std::unique_ptr<PlasmaSurface>(new PlasmaSurface(std::move(shell)));
}

PlasmaSurface::PlasmaSurface(std::unique_ptr<PlasmaShell> shell)
    : m_shell(std::move(shell))
{
    // The shell went with the connection (a compositor restart): what was made
    // through it belongs to the old connection and must not be touched again.
    QObject::connect(m_shell.get(), &QWaylandClientExtension::activeChanged, m_shell.get(), [this] {
        if (!m_shell->isActive())
            m_surfaces.clear();
    });
}

PlasmaSurface::~PlasmaSurface()
{
    for (org_kde_plasma_surface *surface : std::as_const(m_surfaces))
        org_kde_plasma_surface_destroy(surface);
}

bool PlasmaSurface::place(QWindow *window, const QPoint &position)
{
    if (!window || !m_shell->isActive())
        return false;
    wl_surface *surface = WaylandGlobals::surface(window);
    if (!surface)
        return false;
    // Shown again without a hide in between (a show from the tray while open):
    // the same surface, whose plasma surface is placed anew.
    org_kde_plasma_surface *&plasmaSurface = m_surfaces[window];
    if (!plasmaSurface) {
        plasmaSurface = m_shell->get_surface(surface);
        const uint32_t version = org_kde_plasma_shell_get_version(m_shell->object());
        if (version >= ORG_KDE_PLASMA_SURFACE_SET_SKIP_TASKBAR_SINCE_VERSION)
            org_kde_plasma_surface_set_skip_taskbar(plasmaSurface, 1);
        if (version >= ORG_KDE_PLASMA_SURFACE_SET_SKIP_SWITCHER_SINCE_VERSION)
            org_kde_plasma_surface_set_skip_switcher(plasmaSurface, 1);
    }
    org_kde_plasma_surface_set_position(plasmaSurface, position.x(), position.y());
    wl_display_flush(WaylandGlobals::display());
    return true;
}

void PlasmaSurface::release(QWindow *window)
{
    if (org_kde_plasma_surface *surface = m_surfaces.take(window))
        org_kde_plasma_surface_destroy(surface);
}

} // namespace velkarin
