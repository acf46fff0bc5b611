#include "platform/WaylandGlobals.h"

#include <QGuiApplication>
#include <QHash>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <algorithm>

namespace velkarin::WaylandGlobals {

namespace {

struct Offer {
    uint32_t name = 0;
    uint32_t version = 0;
};

struct Registry {
    wl_event_queue *queue = nullptr;
    wl_registry *registry = nullptr;
    QHash<QByteArray, Offer> offers;
};

void global(void *data, wl_registry *, uint32_t name, const char *interface, uint32_t version)
{
    static_cast<Registry *>(data)->offers.insert(QByteArray(interface), Offer{name, version});
}

void globalRemove(void *data, wl_registry *, uint32_t name)
{
    auto &offers = static_cast<Registry *>(data)->offers;
    offers.removeIf([name](const auto &offer) { return offer.value().name == name; });
}

const wl_registry_listener listener{global, globalRemove};

Registry &registry()
{
    // Kept for the whole run: bound objects live on its queue.
    static Registry *const instance = [] {
        auto *found = new Registry;
        wl_display *connection = display();
        if (!connection)
            return found;
        found->queue = wl_display_create_queue(connection);
        auto *wrapped = static_cast<wl_display *>(wl_proxy_create_wrapper(connection));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapped), found->queue);
        found->registry = wl_display_get_registry(wrapped);
        wl_proxy_wrapper_destroy(wrapped);
        wl_registry_add_listener(found->registry, &listener, found);
        wl_display_roundtrip_queue(connection, found->queue);
        return found;
    }();
    return *instance;
}

} // namespace

wl_display *display()
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return nullptr;
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    return native ? static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display")) : nullptr;
}

uint32_t version(const QByteArray &interface)
{
    return registry().offers.value(interface).version;
}

wl_proxy *bind(const wl_interface *interface, uint32_t wanted)
{
    Registry &found = registry();
    const auto offer = found.offers.constFind(QByteArray(interface->name));
    if (!found.registry || offer == found.offers.constEnd())
        return nullptr;
    return static_cast<wl_proxy *>(
        wl_registry_bind(found.registry, offer->name, interface, std::min(offer->version, wanted)));
}

wl_surface *surface(QWindow *window)
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (!window || !native || !display())
        return nullptr;
    return static_cast<wl_surface *>(native->nativeResourceForWindow("surface", window));
}

void dropPendingEvents()
{
    Registry &found = registry();
    if (found.queue)
        wl_display_dispatch_queue_pending(display(), found.queue);
}

} // namespace velkarin::WaylandGlobals
