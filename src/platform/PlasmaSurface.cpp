#include "platform/PlasmaSurface.h"

#include "plasma-shell-client-protocol.h"

#include <QGuiApplication>
#include <QHash>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

namespace velkarin::PlasmaSurface {

namespace {

// The plasma shell global, bound once on Qt's connection through a queue of
// our own, so nothing here dispatches Qt's events.
struct Shell {
    wl_event_queue *queue = nullptr;
    org_kde_plasma_shell *shell = nullptr;
    uint32_t version = 0;
};

void global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    auto *found = static_cast<Shell *>(data);
    if (qstrcmp(interface, org_kde_plasma_shell_interface.name) == 0 && !found->shell) {
        found->version = std::min<uint32_t>(version, 5);
        found->shell = static_cast<org_kde_plasma_shell *>(
            wl_registry_bind(registry, name, &org_kde_plasma_shell_interface, found->version));
    }
}

void globalRemove(void *, wl_registry *, uint32_t) { }

const wl_registry_listener registryListener{global, globalRemove};

wl_display *display()
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (!native || !QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return nullptr;
    return static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display"));
}

Shell &shell()
{
    static Shell instance = [] {
        Shell found;
        wl_display *connection = display();
        if (!connection)
            return found;
        found.queue = wl_display_create_queue(connection);
        auto *wrapped = static_cast<wl_display *>(wl_proxy_create_wrapper(connection));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapped), found.queue);
        wl_registry *registry = wl_display_get_registry(wrapped);
        wl_registry_add_listener(registry, &registryListener, &found);
        wl_display_roundtrip_queue(connection, found.queue);
        wl_registry_destroy(registry);
        wl_proxy_wrapper_destroy(wrapped);
        return found;
    }();
    return instance;
}

QHash<QWindow *, org_kde_plasma_surface *> surfaces;

} // namespace

bool place(QWindow *window, const QPoint &position)
{
    Shell &plasma = shell();
    if (!plasma.shell || !window)
        return false;
    auto *surface = static_cast<wl_surface *>(
        QGuiApplication::platformNativeInterface()->nativeResourceForWindow("surface", window));
    if (!surface)
        return false;
    org_kde_plasma_surface *&plasmaSurface = surfaces[window];
    if (!plasmaSurface)
        plasmaSurface = org_kde_plasma_shell_get_surface(plasma.shell, surface);
    if (plasma.version >= ORG_KDE_PLASMA_SURFACE_SET_SKIP_TASKBAR_SINCE_VERSION)
        org_kde_plasma_surface_set_skip_taskbar(plasmaSurface, 1);
    if (plasma.version >= ORG_KDE_PLASMA_SURFACE_SET_SKIP_SWITCHER_SINCE_VERSION)
        org_kde_plasma_surface_set_skip_switcher(plasmaSurface, 1);
    org_kde_plasma_surface_set_position(plasmaSurface, position.x(), position.y());
    wl_display_flush(display());
    return true;
}

void release(QWindow *window)
{
    if (org_kde_plasma_surface *plasmaSurface = surfaces.take(window))
        org_kde_plasma_surface_destroy(plasmaSurface);
}

} // namespace velkarin::PlasmaSurface
