#include "Compositor.h"

#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace velkarin::Compositor {

namespace {

// The screen number of the display Qt connected to (":0.1" names screen 1).
int defaultScreen()
{
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':');
    const qsizetype dot = display.indexOf('.', colon < 0 ? 0 : colon);
    if (dot < 0)
        return 0;
    bool ok = false;
    const int screen = display.mid(dot + 1).toInt(&ok);
    return ok && screen >= 0 ? screen : 0;
}

// The selection's atom, made once: the check runs on every panel show, and
// asking the server for the owner is then one round trip, not two.
xcb_atom_t compositorSelection(xcb_connection_t *connection)
{
    static const xcb_atom_t atom = [connection] {
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(defaultScreen());
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
        const xcb_atom_t made = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return made;
    }();
    return atom;
}

bool x11CompositorRunning(xcb_connection_t *connection)
{
    const xcb_atom_t selection = compositorSelection(connection);
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (!owner)
        return false;
    const bool owned = owner->owner != XCB_NONE;
    std::free(owner);
    return owned;
}

} // namespace

bool isActive()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->connection())
        return x11CompositorRunning(x11->connection());
    return true;
}

} // namespace velkarin::Compositor
