#pragma once

#include "platform/PanelSurface.h"

namespace velkarin {

// wlroots desktops (sway, Hyprland, …): a layer surface above the windows,
// covering the output, listed in no task bar or window switcher. All of it
// takes input, so a click beside the panel closes it.
class LayerPanelSurface final : public PanelSurface
{
public:
    bool coversOutput() const override { return true; }
    bool takesInputEverywhere() const override { return true; }
    bool canReuse(const QWindow *window, const QScreen *screen) const override;
    bool needsRole() const override { return true; }
    void giveRole(QWindow *window) override;
    void afterHandOver(QWindow *window, const std::function<void()> &then) override;
};

} // namespace velkarin
