#include "platform/PlasmaShell.h"

namespace velkarin {

namespace {

// set_skip_switcher is the newest request used.
constexpr int wantedVersion = ORG_KDE_PLASMA_SURFACE_SET_SKIP_SWITCHER_SINCE_VERSION;

} // namespace

PlasmaShell::PlasmaShell()
    : QWaylandClientExtensionTemplate<PlasmaShell>(wantedVersion)
{
    // Bound now, from the globals Qt already knows, not at the next event loop turn.
    initialize();
}

} // namespace velkarin
