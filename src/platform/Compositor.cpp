#include "platform/Compositor.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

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

xcb_atom_t internAtom(xcb_connection_t *connection, const QByteArray &name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

xcb_window_t rootWindow(xcb_connection_t *connection, int screen)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; it.rem && i < screen; ++i)
        xcb_screen_next(&it);
    return it.rem ? it.data->root : XCB_NONE;
}

// Follows the owner of the compositing manager's selection. The panel asks on
// every show, and asking the server each time is a round trip on the way to the
// screen; the server tells us instead when the owner changes (XFixes).
class SelectionWatch : public QAbstractNativeEventFilter
{
public:
    explicit SelectionWatch(xcb_connection_t *connection)
        : m_connection(connection)
    {
        m_selection = internAtom(connection, "_NET_WM_CM_S" + QByteArray::number(defaultScreen()));
        const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
        const xcb_window_t root = rootWindow(connection, defaultScreen());
        if (m_selection != XCB_ATOM_NONE && xfixes && xfixes->present && root != XCB_NONE) {
            std::free(xcb_xfixes_query_version_reply(
                connection, xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
                nullptr));
            xcb_xfixes_select_selection_input(connection, root, m_selection,
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                                  | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                                  | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
            m_notifyType = uint8_t(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
            m_watching = true;
            qApp->installNativeEventFilter(this);
        }
        // Asked once here, after the selection is watched: no change goes unseen.
        m_owned = askOwner();
    }

    ~SelectionWatch() override
    {
        if (m_watching && qApp)
            qApp->removeNativeEventFilter(this);
    }

    bool owned() { return m_watching ? m_owned : askOwner(); }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != m_notifyType)
            return false;
        const auto *notify = static_cast<const xcb_xfixes_selection_notify_event_t *>(message);
        if (notify->selection == m_selection)
            m_owned = notify->owner != XCB_NONE;
        return false; // Qt follows the same selection for its own purposes
    }

private:
    bool askOwner() const
    {
        if (m_selection == XCB_ATOM_NONE)
            return false;
        xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
            m_connection, xcb_get_selection_owner(m_connection, m_selection), nullptr);
        if (!owner)
            return false;
        const bool owned = owner->owner != XCB_NONE;
        std::free(owner);
        return owned;
    }

    xcb_connection_t *m_connection;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    uint8_t m_notifyType = 0;
    bool m_watching = false;
    bool m_owned = false;
};

} // namespace

bool isActive()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return true;
    // One per process: the application has one X connection for its lifetime.
    static SelectionWatch watch(x11->connection());
    return watch.owned();
}

} // namespace velkarin::Compositor
