#include "platform/HotKeyBackend.h"

#include "platform/NullHotKeyBackend.h"
#include "platform/PortalHotKeyBackend.h"
#include "platform/X11HotKeyBackend.h"

#include <QDBusConnection>
#include <QGuiApplication>

namespace velkarin {

HotKeyBackend::~HotKeyBackend() = default;

std::unique_ptr<HotKeyBackend> HotKeyBackend::create(Pressed pressed)
{
    QString choice = qEnvironmentVariable("VELKARIN_HOTKEY_BACKEND");
    if (choice.isEmpty()) {
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("xcb"))
            choice = QStringLiteral("x11");
        else if (platform.startsWith(QLatin1String("wayland")))
            choice = QStringLiteral("portal");
    }
    if (choice == QLatin1String("x11")) {
        if (auto backend = X11HotKeyBackend::create(pressed))
            return backend;
    } else if (choice == QLatin1String("portal")) {
        return std::make_unique<PortalHotKeyBackend>(QDBusConnection::sessionBus(), pressed);
    }
    return std::make_unique<NullHotKeyBackend>();
}

} // namespace velkarin
