#include "platform/ModalSurface.h"

#include "gtk-shell-client-protocol.h"
#include "platform/WaylandGlobals.h"

#include <QHash>
#include <QWindow>

#include <wayland-client.h>

namespace velkarin::ModalSurface {

namespace {

// release, the newest request used, lets the compositor drop its side too.
constexpr uint32_t wantedVersion = GTK_SURFACE1_RELEASE_SINCE_VERSION;

gtk_shell1 *shell()
{
    static gtk_shell1 *const bound =
        reinterpret_cast<gtk_shell1 *>(WaylandGlobals::bind(&gtk_shell1_interface, wantedVersion));
    return bound;
}

QHash<QWindow *, gtk_surface1 *> marked;

void release(gtk_surface1 *surface)
{
    if (gtk_surface1_get_version(surface) >= GTK_SURFACE1_RELEASE_SINCE_VERSION)
        gtk_surface1_release(surface);
    else
        gtk_surface1_destroy(surface);
}

} // namespace

bool mark(QWindow *window)
{
    if (!window || !shell())
        return false;
    wl_surface *surface = WaylandGlobals::surface(window);
    if (!surface)
        return false;
    // The last show's object belongs to a surface Qt has since destroyed; the
    // compositor has let go of that surface already, so releasing it is safe.
    auto found = marked.find(window);
    if (found == marked.end()) {
        found = marked.insert(window, nullptr);
        QObject::connect(window, &QObject::destroyed, [window] {
            gtk_surface1 *left = marked.take(window);
            // Past the application's end the connection, and the object with it, is gone.
            if (left && WaylandGlobals::display())
                release(left);
        });
    } else {
        release(found.value());
    }
    found.value() = gtk_shell1_get_gtk_surface(shell(), surface);
    gtk_surface1_set_modal(found.value());
    WaylandGlobals::dropPendingEvents();
    wl_display_flush(WaylandGlobals::display());
    return true;
}

} // namespace velkarin::ModalSurface
