#include "platform/Compositor.h"

#include <QGuiApplication>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

using namespace velkarin;

// Another X client plays the compositing manager: it takes _NET_WM_CM_S0, as
// picom or a window manager's compositor does, and lets go of it.
class StandInCompositor
{
public:
    StandInCompositor()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const char *name = "_NET_WM_CM_S0";
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        m_selection = reply->atom;
        std::free(reply);
    }
    ~StandInCompositor() { xcb_disconnect(m_connection); }

    void take() { setOwner(m_window); }
    void release() { setOwner(XCB_NONE); }

private:
    void setOwner(xcb_window_t owner)
    {
        xcb_set_selection_owner(m_connection, owner, m_selection, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = XCB_NONE;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
};

class TestCompositor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The answer follows the selection's owner while the app runs: taken,
    // released, and gone with the client that held it.
    void followsTheCompositingManager()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(!Compositor::isActive()); // the headless session has none

        auto compositor = std::make_unique<StandInCompositor>();
        compositor->take();
        QTRY_VERIFY(Compositor::isActive());
        compositor->release();
        QTRY_VERIFY(!Compositor::isActive());

        compositor->take();
        QTRY_VERIFY(Compositor::isActive());
        compositor.reset(); // the client ends without releasing
        QTRY_VERIFY(!Compositor::isActive());
    }
};

QTEST_MAIN(TestCompositor)
#include "tst_compositor.moc"
