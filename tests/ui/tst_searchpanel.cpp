// The search panel's window over its surface strategy: when a hidden panel
// that covers the screen lets its window go, and what the strategy is told
// while the window still has its surface.
#include "platform/PanelSurface.h"
#include "ui/SearchPanel.h"

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace velkarin;
using namespace Qt::StringLiterals;

namespace {

// A surface that covers the output, as on mutter or a layer shell, and
// records what the panel tells it.
class RecordingSurface final : public PanelSurface
{
public:
    struct Log {
        QStringList events;
        QList<QWindow *> roles;
        bool reusable = true;
        // The hand-over the surface was asked for, held until the test ends it.
        std::function<void()> handOver;
    };

    explicit RecordingSurface(Log *log)
        : m_log(log)
    {
    }

    bool coversOutput() const override { return true; }
    bool canReuse(const QWindow *, const QScreen *) const override { return m_log->reusable; }
    bool needsRole() const override { return true; }
    void giveRole(QWindow *window) override
    {
        m_log->roles << window;
        m_log->events << u"role"_s;
    }
    void shown(QWindow *window, const QPoint &) override { m_log->events << event(u"shown"_s, window); }
    void hiding(QWindow *window) override { m_log->events << event(u"hiding"_s, window); }
    void afterHandOver(QWindow *, const std::function<void()> &then) override { m_log->handOver = then; }

private:
    // Whether the window was still shown, and so still had its surface, when told.
    static QString event(const QString &name, QWindow *window)
    {
        return name + (window && window->isVisible() ? u" (surface)"_s : u" (no surface)"_s);
    }

    Log *m_log;
};

struct Fixture {
    RecordingSurface::Log log;
    SearchPanel panel{new QLabel(u"panel"_s), std::make_unique<RecordingSurface>(&log)};

    QTimer *release() const { return panel.findChild<QTimer *>(u"windowRelease"_s); }
};

} // namespace

class TestSearchPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Hidden, shown again and hidden again within the release time: the
    // window goes only a whole release time after the last hide, never on
    // the first hide's account.
    void theWindowGoesOnlyAfterTheLastHide()
    {
        Fixture f;
        f.panel.present();
        QVERIFY(f.panel.windowHandle());
        f.panel.hide();
        QTimer *release = f.release();
        QVERIFY(release);
        QVERIFY(release->isActive());

        f.panel.present();
        QVERIFY2(!release->isActive(), "a shown panel keeps its window");
        QWindow *window = f.panel.windowHandle();

        f.panel.hide();
        QVERIFY(release->isActive());
        QCOMPARE(release->interval(), int(SearchPanel::releaseAfterHide.count()));
        QVERIFY(release->remainingTime() > release->interval() / 2);
        QCOMPARE(f.panel.findChildren<QTimer *>(u"windowRelease"_s).size(), 1);
        // Nothing else is pending that would let the window go before then.
        QCoreApplication::processEvents();
        QCOMPARE(f.panel.windowHandle(), window);

        // Its time come, the window goes; the next show makes a new one with its role.
        QMetaObject::invokeMethod(release, "timeout");
        QVERIFY(!f.panel.windowHandle());
        f.panel.present();
        QVERIFY(f.panel.isVisible());
        QCOMPARE(f.log.roles.size(), 2);
        QCOMPARE(f.log.roles.last(), f.panel.windowHandle());
    }

    // A hidden window the surface cannot show again (a layer surface made for
    // another output) is let go at the next show, not kept until its release.
    void aWindowForAnotherOutputIsMadeAnew()
    {
        Fixture f;
        f.panel.present();
        const QPointer<QWindow> first = f.panel.windowHandle();
        f.panel.hide();
        f.log.reusable = false;
        f.panel.present();
        QVERIFY(first.isNull());
        QCOMPARE(f.log.roles.size(), 2);
        QCOMPARE(f.log.roles.last(), f.panel.windowHandle());
    }

    // The surface's own objects go while the window's surface still exists:
    // Qt destroys that surface as the window hides, and protocols want their
    // objects on it destroyed first.
    void theSurfaceIsToldBeforeTheWindowHides()
    {
        Fixture f;
        f.panel.present();
        f.panel.hide();
        f.panel.present();
        f.panel.hide();
        QCOMPARE(f.log.events, (QStringList{u"role"_s, u"shown (surface)"_s, u"hiding (surface)"_s,
                                            u"shown (surface)"_s, u"hiding (surface)"_s}));
    }

    // A URL opened, the panel waits for the browser's hand-over; the user
    // hides and shows it again before that ends: the late end must not hide
    // the panel now shown.
    void aLateHandOverLeavesTheNextVisitAlone()
    {
        Fixture f;
        f.panel.present();
        int ended = 0;
        f.panel.afterHandOver([&ended] { ++ended; });
        QVERIFY(f.log.handOver);
        f.panel.hide();
        f.panel.present();
        f.log.handOver();
        QCOMPARE(ended, 0);

        // One asked for in this visit still ends it.
        f.panel.afterHandOver([&ended] { ++ended; });
        f.log.handOver();
        QCOMPARE(ended, 1);
    }
};

QTEST_MAIN(TestSearchPanel)
#include "tst_searchpanel.moc"
