#include "platform/PanelSurface.h"

#include "platform/CoveringPanelSurface.h"
#include "platform/FloatPanelSurface.h"
#include "platform/LayerPanelSurface.h"
#include "platform/LayerSurface.h"
#include "platform/PlacedPanelSurface.h"
#include "platform/PlasmaSurface.h"
#include "platform/WaylandGlobals.h"
#include "platform/WindowSystem.h"

#include <QWindow>

namespace velkarin {

PanelSurface::~PanelSurface() = default;

std::unique_ptr<PanelSurface> PanelSurface::create()
{
    if (!WindowSystem::isWayland())
        return std::make_unique<FloatPanelSurface>(WindowSystem::isX11() ? Drag::Itself : Drag::ByCompositor);
    // KWin offers the layer shell too, but its own protocol keeps the panel a
    // window it places where we ask.
    if (auto plasma = PlasmaSurface::bind())
        return std::make_unique<PlacedPanelSurface>(std::move(plasma));
    if (LayerSurface::available())
        return std::make_unique<LayerPanelSurface>();
    // gtk_shell1: mutter, which places windows itself.
    if (WaylandGlobals::offered("gtk_shell1"))
        return std::make_unique<CoveringPanelSurface>();
    return std::make_unique<FloatPanelSurface>(Drag::ByCompositor);
}

bool PanelSurface::canReuse(const QWindow *, const QScreen *) const
{
    return true;
}

void PanelSurface::giveRole(QWindow *)
{
}

void PanelSurface::shown(QWindow *, const QPoint &)
{
}

void PanelSurface::hiding(QWindow *)
{
}

void PanelSurface::afterHandOver(QWindow *, const std::function<void()> &then)
{
    then();
}

} // namespace velkarin
