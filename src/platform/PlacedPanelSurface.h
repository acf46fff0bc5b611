#pragma once

#include "platform/PanelSurface.h"

#include <memory>

namespace velkarin {

class PlasmaSurface;

// KWin lets a Wayland client place its window and keep it out of the task
// manager and the window switcher (its plasma shell protocol): a floating
// window as large as the panel, placed by us, moved by the compositor.
class PlacedPanelSurface final : public PanelSurface
{
public:
    explicit PlacedPanelSurface(std::unique_ptr<PlasmaSurface> shell);
    ~PlacedPanelSurface() override;

    void shown(QWindow *window, const QPoint &position) override;
    void hiding(QWindow *window) override;

private:
    std::unique_ptr<PlasmaSurface> m_shell;
};

} // namespace velkarin
