#pragma once

#include "qwayland-gtk.h"

#include <QtWaylandClient/QWaylandClientExtensionTemplate>

namespace velkarin {

// GNOME's gtk_shell1, bound through Qt's own registry (so Qt binds it again
// after reconnecting to a restarted compositor).
class GtkShell final : public QWaylandClientExtensionTemplate<GtkShell>, public QtWayland::gtk_shell1
{
public:
    GtkShell();
};

} // namespace velkarin
