#include "FakePortalProcess.h"
#include "platform/GlobalHotKey.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <optional>

using namespace velkarin;

namespace {

// Meta is the Super key: the portal sees it as "logo" in the shortcut id (ctrl-logo-g) and as LOGO
// in the trigger (CTRL+LOGO+g).
const Qt::KeyboardModifiers ctrlSuper = Qt::ControlModifier | Qt::MetaModifier;
const QString portalService = test::FakePortalProcess::service;

using Portal = test::FakePortalProcess;

// Shared between a test and the callbacks given to create(). The callbacks hold their own
// reference, so an answer that comes after a wait has timed out still writes to live memory.
struct Registration
{
    bool done = false;
    int waited = 0; // times the desktop was said to be asking the user
    std::unique_ptr<GlobalHotKey> hotKey;
    HotKeyStatus status;
};

// Returns before the answer is in, so a test can look at the state while the desktop is still
// asking. The caller has to poll `done` itself.
std::shared_ptr<Registration> startRegistration(Qt::Key key, Qt::KeyboardModifiers modifiers,
                                                GlobalHotKey::Action action, QObject *context,
                                                const QString &description = QString())
{
    auto registration = std::make_shared<Registration>();
    GlobalHotKey::create(
        key, modifiers, std::move(action), context,
        [registration](std::unique_ptr<GlobalHotKey> hotKey, HotKeyStatus status) {
            // The hot key lives as long as the Registration keeps it; resetting this pointer is
            // how the tests tear it down.
            registration->hotKey = std::move(hotKey);
            registration->status = status;
            registration->done = true;
        },
        description, [registration] { ++registration->waited; });
    return registration;
}

// Starts a registration and spins the event loop until the answer comes or 15 seconds pass. After
// a timeout it still returns the object, with `done` false and a null hot key.
std::shared_ptr<Registration> registerKey(Qt::Key key, Qt::KeyboardModifiers modifiers, GlobalHotKey::Action action,
                                          QObject *context, const QString &description = QString())
{
    auto registration = startRegistration(key, modifiers, std::move(action), context, description);
    // Callers check `done`.
    [[maybe_unused]] const bool answered = QTest::qWaitFor([&] { return registration->done; }, 15000);
    return registration;
}

} // namespace

class TestGlobalHotKeyPortal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        // The test does not choose the backend itself: whoever starts it has to set this variable,
        // or the cases would exercise a different one.
        QCOMPARE(qgetenv("VELKARIN_HOTKEY_BACKEND"), QByteArray("portal"));
        // A real portal the bus could start would answer in place of the stand-in.
        const QStringList activatable =
            QDBusConnection::sessionBus().interface()->activatableServiceNames().value();
        // Skipping here, in initTestCase(), skips the whole test class and not just this function.
        if (activatable.contains(portalService))
            QSKIP("a real desktop portal is installed and activatable on this bus");
    }

    void bindsThroughThePortalAndActsOnActivation()
    {
        Portal portal({});
        QVERIFY(portal.waitReady());
        int runs = 0;
        bool onGuiThread = false;
        auto registration = registerKey(Qt::Key_G, ctrlSuper, [&] {
            ++runs;
            onGuiThread = QThread::currentThread() == qApp->thread();
        }, this, QStringLiteral("Show or hide the search panel"));
        QVERIFY(registration->done);
        QVERIFY(registration->hotKey);
        QVERIFY(GlobalHotKey::hasAction(registration->hotKey->id()));
        // The app id goes first, then the session, what it holds, then the one shortcut.
        QCOMPARE(Portal::calls(), (QStringList{
                                      QStringLiteral("Register org.velkarin.Velkarin"),
                                      QStringLiteral("CreateSession"),
                                      QStringLiteral("ListShortcuts"),
                                      QStringLiteral("BindShortcuts ctrl-logo-g CTRL+LOGO+g Show or hide the search panel"),
                                  }));

        for (int press = 1; press <= 2; ++press) {
            // The returned count is 1 while the shortcut is bound and 0 once the session is
            // closed, so a lost binding shows here before the action is even waited for.
            QCOMPARE(Portal::activate(QStringLiteral("ctrl-logo-g")), 1u);
            QTRY_COMPARE(runs, press);
            QVERIFY(onGuiThread);
        }
        // QTRY_COMPARE stops as soon as the count matches, so this pause is what would reveal a
        // late second run for the same press.
        QTest::qWait(200);
        QCOMPARE(runs, 2);

        // Teardown closes the session: the portal has nobody left to signal.
        registration->hotKey.reset();
        // The close call travels over the bus to another process, hence the retry. Activating
        // before it has arrived could still find the session open.
        QTRY_COMPARE(Portal::calls().constLast(), QStringLiteral("Close"));
        QCOMPARE(Portal::activate(QStringLiteral("ctrl-logo-g")), 0u);
        QTest::qWait(200);
        QCOMPARE(runs, 2);
    }

    void bindsOnlyWhatTheDesktopDoesNotHold_data()
    {
        QTest::addColumn<QStringList>("portalArguments");
        QTest::addColumn<QStringList>("calls"); // after CreateSession
        // The last word is the description that the test passes to registerKey(); the two have to
        // stay equal for the calls to match.
        const QString bind = QStringLiteral("BindShortcuts ctrl-logo-g CTRL+LOGO+g Velkarin");
        QTest::newRow("bound in an earlier run: no bind, no dialog")
            << QStringList{"--remembered"} << QStringList{"ListShortcuts"};
        // The bind's answer alone does not show that the shortcut is held, so a second
        // ListShortcuts is expected to confirm it.
        QTest::newRow("an accepted bind answered with no shortcuts (Plasma)")
            << QStringList{"--bind-empty"} << QStringList{"ListShortcuts", bind, "ListShortcuts"};
        // GNOME 48 answers its dialog's Add with response 2 and the shortcut.
        QTest::newRow("a bind answered 2 with the shortcut (GNOME's Add)")
            << QStringList{"--gnome-add"} << QStringList{"ListShortcuts", bind};
    }

    void bindsOnlyWhatTheDesktopDoesNotHold()
    {
        QFETCH(QStringList, portalArguments);
        QFETCH(QStringList, calls);
        Portal portal(portalArguments);
        QVERIFY(portal.waitReady());
        // No row here may log a refusal, not even the one whose bind is answered with response 2.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("hotkey registration")));
        int runs = 0;
        auto registration = registerKey(Qt::Key_G, ctrlSuper, [&] { ++runs; }, this, QStringLiteral("Velkarin"));
        QVERIFY(registration->done);
        QVERIFY(registration->hotKey);
        QVERIFY(registration->status.isRegistered());
        const QStringList made = Portal::calls();
        // Keeps what follows CreateSession. With Register, CreateSession, ListShortcuts the index
        // is 1, so mid(2) leaves just ListShortcuts.
        QCOMPARE(made.mid(made.indexOf(QStringLiteral("CreateSession")) + 1), calls);
        // The session holds the grab: it stays open.
        QTest::qWait(100);
        QVERIFY(!Portal::calls().contains(QStringLiteral("Close")));
        QCOMPARE(Portal::activate(QStringLiteral("ctrl-logo-g")), 1u);
        QTRY_COMPARE(runs, 1);
    }

    // The desktop's dialog stays open as long as the user takes: no time limit,
    // the session is never closed meanwhile, and the application hears that
    // the desktop is asking.
    void waitsForTheUsersAnswer_data()
    {
        QTest::addColumn<bool>("add");
        QTest::newRow("Add") << true;
        QTest::newRow("Cancel") << false;
    }

    void waitsForTheUsersAnswer()
    {
        QFETCH(bool, add);
        Portal portal({"--ask"});
        QVERIFY(portal.waitReady());
        // Announced for Cancel alone, because an ignored message that never arrives fails the
        // test, as it would in the Add row.
        if (!add) {
            QTest::ignoreMessage(QtWarningMsg,
                                 "Velkarin: hotkey registration FAILED (status=2) — the shortcut was not added in the "
                                 "desktop's dialog; the search panel offers to ask again");
        }
        int runs = 0;
        auto registration = startRegistration(Qt::Key_G, ctrlSuper, [&] { ++runs; }, this);
        // Once this reaches 1 the request is pending at the desktop; the checks after the pause
        // then show that time alone neither answers it nor closes the session.
        QTRY_COMPARE(registration->waited, 1);
        QTest::qWait(300);
        QVERIFY(!registration->done);
        QVERIFY(!Portal::calls().contains(QStringLiteral("Close")));

        QVERIFY(Portal::answer(add));
        QTRY_VERIFY(registration->done);
        QCOMPARE(bool(registration->hotKey), add);
        QCOMPARE(registration->status.isDeclined(), !add);
        // The answer must not report the waiting a second time.
        QCOMPARE(registration->waited, 1);
        if (add) {
            QCOMPARE(Portal::activate(QStringLiteral("ctrl-logo-g")), 1u);
            QTRY_COMPARE(runs, 1);
        } else {
            // Cancelled: the dialog is gone, and so may the session be.
            QTRY_COMPARE(Portal::calls().constLast(), QStringLiteral("Close"));
        }
    }

    void otherShortcutIdsDoNotRunIt()
    {
        Portal portal({});
        QVERIFY(portal.waitReady());
        int runs = 0;
        auto f5 = registerKey(Qt::Key_F5, Qt::AltModifier | Qt::ShiftModifier, [&] { ++runs; }, this);
        QVERIFY(f5->hotKey);
        // No description was passed, so the trigger text stands in for it, which is why
        // ALT+SHIFT+F5 appears twice.
        QVERIFY(Portal::calls().contains(QStringLiteral("BindShortcuts alt-shift-f5 ALT+SHIFT+F5 ALT+SHIFT+F5")));
        QCOMPARE(Portal::activate(QStringLiteral("ctrl-logo-g")), 0u);
        QCOMPARE(Portal::activate(QStringLiteral("alt-shift-f5")), 1u);
        QTRY_COMPARE(runs, 1);
    }

    // A portal that leaves while its dialog is open will never answer: the
    // wait ends, and a portal that comes later is asked afresh.
    void aPortalThatLeavesEndsTheWait()
    {
        auto portal = std::make_unique<Portal>(QStringList{"--ask"});
        QVERIFY(portal->waitReady());
        QTest::ignoreMessage(QtWarningMsg, "Velkarin: hotkey registration FAILED (status=-1) — the desktop offers "
                                           "no global-shortcut service; bind `velkarin --toggle` to a key: see README");
        auto registration = startRegistration(Qt::Key_G, ctrlSuper, [] {}, this);
        QTRY_COMPARE(registration->waited, 1);
        portal.reset();
        QTRY_VERIFY(registration->done);
        QVERIFY(!registration->hotKey);

        // This one answers without waiting for answer(), so the blocking registerKey() can be
        // used. Success shows that the earlier refusal is not remembered.
        Portal next({"--gnome-add"});
        QVERIFY(next.waitReady());
        auto again = registerKey(Qt::Key_G, ctrlSuper, [] {}, this);
        QVERIFY(again->hotKey);
    }

    void refusals_data()
    {
        QTest::addColumn<bool>("portalRuns");
        QTest::addColumn<QStringList>("portalArguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("closesSession"); // a session was made and must not outlive the refusal
        QTest::addColumn<QString>("reason");
        const QString noService = "the desktop offers no global-shortcut service; bind `velkarin --toggle` to a key: "
                                  "see README";
        const QString declined =
            "the shortcut was not added in the desktop's dialog; the search panel offers to ask again";
        QTest::newRow("no portal on the bus") << false << QStringList{} << -1 << false << noService;
        QTest::newRow("a portal without global shortcuts")
            << true << QStringList{"--no-shortcuts"} << -1 << false << noService;
        QTest::newRow("the user declines") << true << QStringList{"--decline"} << 1 << true << declined;
        QTest::newRow("the shortcut is left out") << true << QStringList{"--bind-none"} << 1 << true << declined;
        // The same response 2 as GNOME's Add, which succeeds in the test above. What tells them
        // apart is whether the answer lists the shortcut.
        QTest::newRow("GNOME's Cancel: 2 and nothing bound")
            << true << QStringList{"--gnome-cancel"} << 2 << true << declined;
        // Status 2 again, but here it comes from creating the session: the reason is a refused
        // request, not a declined dialog, and there is nothing to close.
        QTest::newRow("no session") << true << QStringList{"--refuse-session"} << 2 << false
                                    << QString("the desktop's global-shortcut service refused the request; bind "
                                               "`velkarin --toggle` to a key: see README");
    }

    void refusals()
    {
        QFETCH(bool, portalRuns);
        QFETCH(QStringList, portalArguments);
        QFETCH(int, status);
        QFETCH(bool, closesSession);
        QFETCH(QString, reason);
        std::unique_ptr<Portal> portal;
        if (portalRuns) {
            portal = std::make_unique<Portal>(portalArguments);
            QVERIFY(portal->waitReady());
        }
        // The whole line is compared, so status 1 has to read "(status=1)" followed by the
        // declined text. UTF-8 is needed because of the dash.
        const QByteArray line = "Velkarin: hotkey registration FAILED (status=" + QByteArray::number(status)
                                + ") — " + reason.toUtf8();
        QTest::ignoreMessage(QtWarningMsg, line.constData());
        QTest::failOnWarning(QRegularExpression(QStringLiteral("hotkey registration")));
        bool ran = false;
        auto registration = registerKey(Qt::Key_G, ctrlSuper, [&] { ran = true; }, this);
        QVERIFY(registration->done);
        QVERIFY(!registration->hotKey);
        if (portalRuns) {
            if (closesSession)
                QTRY_COMPARE(Portal::calls().constLast(), QStringLiteral("Close"));
            // Leaves time for a surplus Close. The count after it must be exactly 1 where a
            // session was made and 0 where none was.
            QTest::qWait(100);
            QCOMPARE(Portal::calls().count(QStringLiteral("Close")), closesSession ? 1 : 0);
            QCOMPARE(Portal::activate(QStringLiteral("ctrl-logo-g")), 0u);
        }
        QTest::qWait(200);
        QVERIFY(!ran);
    }

    void noTableEntryIsLeftByARefusal()
    {
        // No portal: the id taken by the refused registration is never seen again.
        QTest::ignoreMessage(QtWarningMsg, "Velkarin: hotkey registration FAILED (status=-1) — the desktop offers "
                                           "no global-shortcut service; bind `velkarin --toggle` to a key: see README");
        auto refused = registerKey(Qt::Key_G, ctrlSuper, [] {}, this);
        QVERIFY(refused->done && !refused->hotKey);

        Portal portal({});
        QVERIFY(portal.waitReady());
        auto next = registerKey(Qt::Key_G, ctrlSuper, [] {}, this);
        QVERIFY(next->hotKey);
        // Ids are taken even by refusals: if the refused registration took 5, the next one has 6,
        // and 6 - 1 looks up the refused entry.
        QVERIFY(!GlobalHotKey::hasAction(next->hotKey->id() - 1));
        // A portal that appeared later is told the app id before anything else.
        QCOMPARE(Portal::calls().value(0), QStringLiteral("Register org.velkarin.Velkarin"));
    }
};

QTEST_MAIN(TestGlobalHotKeyPortal)
#include "tst_globalhotkey_portal.moc"
