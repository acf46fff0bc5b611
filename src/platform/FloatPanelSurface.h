#pragma once

#include "platform/PanelSurface.h"

namespace velkarin {

// A plain floating window, as large as the panel. On X11 it places and moves
// itself; elsewhere the compositor places it (Wayland compositors without a
// protocol that lets a client do so) and moves it on a drag.
class FloatPanelSurface final : public PanelSurface
{
public:
    explicit FloatPanelSurface(Drag drag)
        : m_drag(drag)
    {
    }

    Drag drag() const override { return m_drag; }

private:
    Drag m_drag;
};

} // namespace velkarin
