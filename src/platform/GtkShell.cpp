#include "platform/GtkShell.h"

namespace velkarin {

namespace {

// release, the newest request used, lets the compositor drop its side too.
constexpr int wantedVersion = GTK_SURFACE1_RELEASE_SINCE_VERSION;

} // namespace

GtkShell::GtkShell()
    : QWaylandClientExtensionTemplate<GtkShell>(wantedVersion)
{
    // Bound now, from the globals Qt already knows, not at the next event loop turn.
    initialize();
}

} // namespace velkarin
