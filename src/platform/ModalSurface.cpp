#include "platform/ModalSurface.h"

#include "platform/GtkShell.h"
#include "platform/WaylandGlobals.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QWindow>

#include <wayland-client.h>

namespace velkarin::ModalSurface {

namespace {

// The surfaces marked, each window's latest.
QHash<QWindow *, gtk_surface1 *> marked;

GtkShell *shell()
{
    // Made once, on the first Wayland dialog; the application owns it.
    static QPointer<GtkShell> bound;
    static bool tried = false;
    if (!tried && WaylandGlobals::display() && QCoreApplication::instance()) {
        tried = true;
        bound = new GtkShell;
        bound->setParent(QCoreApplication::instance());
        // Gone with the connection (a compositor restart): what was made
        // through it belongs to the old connection, never to be touched again.
        QObject::connect(bound.data(), &QWaylandClientExtension::activeChanged, bound.data(), [] {
            if (!bound->isActive())
                marked.clear();
        });
    }
    return bound && bound->isActive() ? bound.data() : nullptr;
}

void release(gtk_surface1 *surface)
{
    if (gtk_surface1_get_version(surface) >= GTK_SURFACE1_RELEASE_SINCE_VERSION)
        gtk_surface1_release(surface);
    else
        gtk_surface1_destroy(surface);
}

// Each show's surface is marked before its first frame.
class ShowWatch final : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide) {
            // Qt makes the window a new surface at its next show.
            m_marked = false;
        } else if (event->type() == QEvent::Expose && !m_marked) {
            auto *window = static_cast<QWindow *>(watched);
            if (window->isExposed()) {
                // Where there is nothing to mark (no gtk_shell1): one look per show too.
                mark(window);
                m_marked = true;
            }
        }
        return false;
    }

private:
    bool m_marked = false;
};

} // namespace

void follow(QWindow *window)
{
    if (window && WaylandGlobals::display())
        window->installEventFilter(new ShowWatch(window));
}

bool mark(QWindow *window)
{
    GtkShell *gtk = window ? shell() : nullptr;
    if (!gtk)
        return false;
    wl_surface *surface = WaylandGlobals::surface(window);
    if (!surface)
        return false;
    // The last show's object belongs to a surface Qt has since destroyed; the
    // compositor has let go of that surface already, so releasing it is safe.
    auto found = marked.find(window);
    if (found == marked.end()) {
        found = marked.insert(window, nullptr);
        QObject::connect(window, &QObject::destroyed, gtk, [window] {
            if (gtk_surface1 *left = marked.take(window))
                release(left);
        });
    } else if (found.value()) {
        release(found.value());
    }
    found.value() = gtk->get_gtk_surface(surface);
    gtk_surface1_set_modal(found.value());
    wl_display_flush(WaylandGlobals::display());
    return true;
}

} // namespace velkarin::ModalSurface
