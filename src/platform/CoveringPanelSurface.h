#pragma once

#include "platform/PanelSurface.h"

namespace velkarin {

// Mutter places a Wayland window wherever it finds room (the screen's top-left
// corner for ours) and offers no protocol to place it. So the window covers
// the output, transparent, and only the panel inside it takes input (the
// window's mask is its input region): clicks beside the panel reach what lies
// beneath, and the panel sits where we put it.
class CoveringPanelSurface final : public PanelSurface
{
public:
    bool coversOutput() const override { return true; }
};

} // namespace velkarin
