#include "platform/LayerPanelSurface.h"

#include "platform/LayerSurface.h"

#include <QWindow>

namespace velkarin {

bool LayerPanelSurface::canReuse(const QWindow *window, const QScreen *screen) const
{
    // The output is chosen as the layer surface is made and never changes.
    return !screen || window->screen() == screen;
}

void LayerPanelSurface::giveRole(QWindow *window)
{
    LayerSurface::adopt(window);
}

void LayerPanelSurface::afterHandOver(QWindow *window, const std::function<void()> &then)
{
    LayerSurface::afterHandOver(window, then);
}

} // namespace velkarin
