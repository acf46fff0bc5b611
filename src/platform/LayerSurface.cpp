/*
 * Turns a window into a full-output layer-shell surface, if the build has LayerShellQt and the
 * compositor offers the protocol. adopt() leaves a mark on the window, which afterHandOver() reads
 * later to decide whether its callback has to wait. A build without VELKARIN_LAYER_SHELL has the
 * same three functions, which refuse or run the callback at once, so callers need no conditions of
 * their own.
 */
#include "platform/LayerSurface.h"

#include "platform/WaylandGlobals.h"

#include <QWindow>

#ifdef VELKARIN_LAYER_SHELL
#include "platform/ActivationHandOver.h"

#include <LayerShellQt/Window>
#include <QGuiApplication>
#endif

namespace velkarin::LayerSurface {

#ifdef VELKARIN_LAYER_SHELL

namespace {

constexpr char adoptedProperty[] = "velkarinLayerSurface";

} // namespace

bool available()
{
    return WaylandGlobals::offered("zwlr_layer_shell_v1");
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
    // Set last, so a window whose adoption failed does not count as a layer surface.
    window->setProperty(adoptedProperty, true);
    return true;
}

void afterHandOver(QWindow *window, const std::function<void()> &then)
{
    if (!window || !window->property(adoptedProperty).toBool() || QGuiApplication::focusWindow() != window) {
        then();
        return;
    }
    ActivationHandOver::start(window, then);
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
