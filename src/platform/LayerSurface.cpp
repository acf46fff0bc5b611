#include "platform/LayerSurface.h"

#include "platform/WaylandGlobals.h"

#include <QWindow>

#ifdef VELKARIN_LAYER_SHELL
#include <LayerShellQt/Window>
#include <QGuiApplication>
#include <QTimer>
#include <qpa/qplatformwindow_p.h>

#include <memory>
#endif

namespace velkarin::LayerSurface {

#ifdef VELKARIN_LAYER_SHELL

namespace {

constexpr char adoptedProperty[] = "velkarinLayerSurface";
// Tokens come within milliseconds; a compositor that never answers must not keep the panel up.
constexpr int handOverLimitMs = 1000;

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
    using WaylandWindow = QNativeInterface::Private::QWaylandWindow;
    auto *native = window && window->property(adoptedProperty).toBool() && QGuiApplication::focusWindow() == window
                       ? window->nativeInterface<WaylandWindow>()
                       : nullptr;
    if (!native) {
        then();
        return;
    }
    auto done = std::make_shared<bool>(false);
    auto finish = [done, then] {
        if (!*done) {
            *done = true;
            then();
        }
    };
    // Qt's own connection, made as the URL was opened, starts the browser
    // first; ours then lets the surface go, outside the signal.
    QObject::connect(native, &WaylandWindow::xdgActivationTokenCreated, window,
                     [finish] { QTimer::singleShot(0, finish); }, Qt::SingleShotConnection);
    QTimer::singleShot(handOverLimitMs, window, finish);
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
