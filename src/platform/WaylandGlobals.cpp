/*
 * Borrows the Wayland connection Qt itself uses and asks the compositor which globals it
 * advertises. offered() lists them through a registry on a private event queue and remembers each
 * answer for that connection. Off Wayland the lookups end in null or false.
 */
#include "platform/WaylandGlobals.h"

#include "platform/WindowSystem.h"

#include <QGuiApplication>
#include <QHash>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <cstring>

namespace velkarin::WaylandGlobals {

namespace {

struct Search {
    const char *interface;
    bool found = false;
};

void global(void *data, wl_registry *, uint32_t, const char *interface, uint32_t)
{
    auto *search = static_cast<Search *>(data);
    if (std::strcmp(interface, search->interface) == 0)
        search->found = true;
}

// Does nothing but must exist: libwayland aborts on an event whose listener entry is null.
void globalRemove(void *, wl_registry *, uint32_t)
{
}

const wl_registry_listener listener{global, globalRemove};

} // namespace

wl_display *display()
{
    if (!WindowSystem::isWayland())
        return nullptr;
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    return native ? static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display")) : nullptr;
}

bool offered(const QByteArray &interface)
{
    wl_display *connection = display();
    if (!connection)
        return false;
    // A registry cannot be destroyed on the compositor's side, only
    // forgotten on ours: each probe would leave one behind there for the rest
    // of the run. So each interface is asked about once per connection.
    static wl_display *askedOn = nullptr;
    static QHash<QByteArray, bool> answers;
    if (askedOn != connection) {
        askedOn = connection;
        answers.clear();
    }
    if (const auto known = answers.constFind(interface); known != answers.cend())
        return *known;
    Search search{interface.constData()};
    // With a queue of its own, the roundtrip below dispatches the registry's events and none of
    // Qt's.
    wl_event_queue *queue = wl_display_create_queue(connection);
    // A new proxy inherits its creator's queue. Setting it on a wrapper puts the registry there
    // from the start and leaves the display's own queue alone.
    auto *wrapped = static_cast<wl_display *>(wl_proxy_create_wrapper(connection));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapped), queue);
    wl_registry *registry = wl_display_get_registry(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    wl_registry_add_listener(registry, &listener, &search);
    // The globals arrive ahead of the roundtrip's own answer, so `search` is filled by then.
    wl_display_roundtrip_queue(connection, queue);
    // The registry goes first: a queue must have no proxies left when destroyed.
    wl_registry_destroy(registry);
    wl_event_queue_destroy(queue);
    answers.insert(interface, search.found);
    return search.found;
}

wl_surface *surface(QWindow *window)
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (!window || !native || !display())
        return nullptr;
    return static_cast<wl_surface *>(native->nativeResourceForWindow("surface", window));
}

} // namespace velkarin::WaylandGlobals
