#include "platform/WindowSystem.h"

#include <QGuiApplication>

namespace velkarin::WindowSystem {

bool isWayland()
{
    // "wayland", "wayland-egl", "wayland-brcm": all of them the same protocol.
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool isX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

bool clipboardNeedsFocus()
{
    return isWayland();
}

} // namespace velkarin::WindowSystem
