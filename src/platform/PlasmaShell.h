#pragma once

#include "qwayland-plasma-shell.h"

#include <QtWaylandClient/QWaylandClientExtensionTemplate>

namespace velkarin {

// KWin's org_kde_plasma_shell, bound through Qt's own registry: Qt binds it
// again after it reconnected to a restarted compositor (QT_WAYLAND_RECONNECT).
class PlasmaShell final : public QWaylandClientExtensionTemplate<PlasmaShell>, public QtWayland::org_kde_plasma_shell
{
public:
    PlasmaShell();
};

} // namespace velkarin
