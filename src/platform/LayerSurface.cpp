#include "platform/LayerSurface.h"

#include "platform/WaylandGlobals.h"

#include <QWindow>

#ifdef VELKARIN_LAYER_SHELL
#include <LayerShellQt/Window>
#include <QGuiApplication>
#include <QTimer>
#endif

namespace velkarin::LayerSurface {

#ifdef VELKARIN_LAYER_SHELL

namespace {

constexpr char adoptedProperty[] = "velkarinLayerSurface";
// The activation token comes within milliseconds; the panel stays this long
// after a link is opened, too short to be felt.
constexpr int handOverMs = 300;

} // namespace

bool available()
{
    return WaylandGlobals::version("zwlr_layer_shell_v1") > 0;
}

bool adopt(QWindow *window)
{
    if (!window || !available())
        return false;
    LayerShellQt::Window *layer = LayerShellQt::Window::get(window);
    if (!layer)
        return false;
    using Shell = LayerShellQt::Window;
    layer->setLayer(Shell::LayerOverlay);
    layer->setKeyboardInteractivity(Shell::KeyboardInteractivityExclusive);
    layer->setScope(QStringLiteral("velkarin"));
    layer->setAnchors(Shell::Anchors(Shell::AnchorTop | Shell::AnchorBottom | Shell::AnchorLeft | Shell::AnchorRight));
    // The whole output, whatever bars reserve along its edges.
    layer->setExclusiveZone(-1);
    window->setProperty(adoptedProperty, true);
    return true;
}

void afterHandOver(QWindow *window, const std::function<void()> &then)
{
    if (!window || !window->property(adoptedProperty).toBool() || QGuiApplication::focusWindow() != window) {
        then();
        return;
    }
    // Qt's signal for the token belongs to its private classes, and a package
    // that used Qt's private ABI would need a rebuild for every Qt update: so
    // a short wait, well past the compositor's answer (a round trip).
    QTimer::singleShot(handOverMs, window, then);
}

#else

bool available()
{
    return false;
}

bool adopt(QWindow *)
{
    return false;
}

void afterHandOver(QWindow *, const std::function<void()> &then)
{
    then();
}

#endif

} // namespace velkarin::LayerSurface
