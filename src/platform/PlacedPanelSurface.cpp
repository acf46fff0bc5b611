#include "platform/PlacedPanelSurface.h"

#include "platform/PlasmaSurface.h"

namespace velkarin {

PlacedPanelSurface::PlacedPanelSurface(std::unique_ptr<PlasmaSurface> shell)
    : m_shell(std::move(shell))
{
}

PlacedPanelSurface::~PlacedPanelSurface() = default;

void PlacedPanelSurface::shown(QWindow *window, const QPoint &position)
{
    m_shell->place(window, position);
}

void PlacedPanelSurface::hiding(QWindow *window)
{
    // Before Qt destroys the window's surface: the protocol wants the plasma
    // surface gone first.
    m_shell->release(window);
}

} // namespace velkarin
