#include "HelperProcess.h"
#include "platform/GlobalHotKey.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <xcb/xcb.h>

using namespace velkarin;

namespace {

const Qt::KeyboardModifiers ctrlSuper = Qt::ControlModifier | Qt::MetaModifier;
const char refusedBusy[] = "Velkarin: hotkey registration FAILED (status=10) — combo likely taken by another app";

void xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    QVERIFY2(process.waitForFinished(10000), "xdotool hung");
    QCOMPARE(process.exitCode(), 0);
}

// Counts every key press the X server sends this process, as seen by a native
// filter that runs after the hot key's own.
class PressWatcher : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType == "xcb_generic_event_t"
            && (static_cast<xcb_generic_event_t *>(message)->response_type & ~0x80) == XCB_KEY_PRESS) {
            ++presses;
            lastState = static_cast<xcb_key_press_event_t *>(message)->state;
        }
        return false;
    }
    int presses = 0;
    uint16_t lastState = 0;
};

// Exit code of the helper's probe: 0 when every lock variant of Ctrl+Super+G
// could be grabbed by another client, else the X error.
int probeFromOtherClient()
{
    QProcess probe;
    probe.start(QStringLiteral(VELKARIN_XGRAB), {QStringLiteral("probe")});
    if (!probe.waitForFinished(10000))
        return -1;
    return probe.exitCode();
}

// Another X client holding the combination for as long as this lives.
class Holder
{
public:
    explicit Holder(const QStringList &arguments)
        : m_process(QStringLiteral(VELKARIN_XGRAB), QStringList{QStringLiteral("hold")} + arguments,
                    test::HelperProcess::Ending::CloseInput)
    {
    }
    bool waitGrabbed() { return m_process.firstLine() == "grabbed"; }

private:
    test::HelperProcess m_process;
};

struct Registration
{
    bool done = false;
    std::unique_ptr<GlobalHotKey> hotKey;
};

// Registers and waits for the answer; QVERIFY-style failures leave `done` false.
std::shared_ptr<Registration> registerKey(Qt::Key key, Qt::KeyboardModifiers modifiers, GlobalHotKey::Action action,
                                          QObject *context)
{
    auto registration = std::make_shared<Registration>();
    GlobalHotKey::create(key, modifiers, std::move(action), context,
                         [registration](std::unique_ptr<GlobalHotKey> hotKey, HotKeyStatus) {
                             registration->hotKey = std::move(hotKey);
                             registration->done = true;
                         });
    // Delivered from the event loop, never from within create().
    if (registration->done)
        return nullptr;
    [[maybe_unused]] const bool answered = QTest::qWaitFor([&] { return registration->done; }, 10000);
    return registration;
}

} // namespace

class TestGlobalHotKeyX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // Installed before the hot key's filter, so it runs after it.
        qApp->installNativeEventFilter(&m_watcher);
        QCOMPARE(probeFromOtherClient(), 0);
    }

    void cleanup()
    {
        // No case may leave the combination grabbed for the next.
        QCOMPARE(probeFromOtherClient(), 0);
    }

    // First: ids count from 1 within the process.
    void idsCountUpAndAreNeverReused()
    {
        auto first = registerKey(Qt::Key_F1, ctrlSuper, [] {}, this);
        auto second = registerKey(Qt::Key_F2, ctrlSuper, [] {}, this);
        QVERIFY(first && first->hotKey && second && second->hotKey);
        QCOMPARE(first->hotKey->id(), 1u);
        QCOMPARE(second->hotKey->id(), 2u);
        QVERIFY(GlobalHotKey::hasAction(1));
        first->hotKey.reset();
        QVERIFY(!GlobalHotKey::hasAction(1));
        auto third = registerKey(Qt::Key_F3, ctrlSuper, [] {}, this);
        QVERIFY(third && third->hotKey);
        QCOMPARE(third->hotKey->id(), 3u);
        QVERIFY(GlobalHotKey::hasAction(2) && GlobalHotKey::hasAction(3));
    }

    void pressRunsTheActionOncePerPressOnTheGuiThreadAfterTheEvent_data()
    {
        QTest::addColumn<QStringList>("locks");
        QTest::addColumn<int>("lockBits"); // as the X server reports them; NumLock is Mod2 in Xvfb's keymap
        QTest::newRow("no lock") << QStringList{} << 0;
        QTest::newRow("NumLock on") << QStringList{"Num_Lock"} << int(XCB_MOD_MASK_2);
        QTest::newRow("CapsLock on") << QStringList{"Caps_Lock"} << int(XCB_MOD_MASK_LOCK);
        QTest::newRow("NumLock and CapsLock on") << QStringList{"Num_Lock", "Caps_Lock"}
                                                 << int(XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK);
    }

    void pressRunsTheActionOncePerPressOnTheGuiThreadAfterTheEvent()
    {
        QFETCH(QStringList, locks);
        QFETCH(int, lockBits);
        int runs = 0;
        int pressesSeenWhenRun = -1;
        bool onGuiThread = false;
        auto registration = registerKey(Qt::Key_G, ctrlSuper, [&] {
            ++runs;
            pressesSeenWhenRun = m_watcher.presses;
            onGuiThread = QThread::currentThread() == qApp->thread();
        }, this);
        QVERIFY(registration && registration->hotKey);

        for (const QString &lock : locks)
            xdotool({QStringLiteral("key"), lock});
        auto unlock = qScopeGuard([&] {
            for (const QString &lock : locks)
                xdotool({QStringLiteral("key"), lock});
        });

        for (int press = 1; press <= 3; ++press) {
            const int before = m_watcher.presses;
            xdotool({QStringLiteral("key"), QStringLiteral("ctrl+super+g")});
            QTRY_COMPARE(runs, press);
            QVERIFY(onGuiThread);
            // The press had passed every native filter before the action ran.
            QCOMPARE(pressesSeenWhenRun, before + 1);
            QCOMPARE(m_watcher.lastState & (XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK), lockBits);
        }
        QTest::qWait(300);
        QCOMPARE(runs, 3);
    }

    void otherCombinationsDoNotRunIt_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::newRow("Ctrl+G alone") << "ctrl+g";
        QTest::newRow("Super+G alone") << "super+g";
        QTest::newRow("with Shift as well") << "ctrl+shift+super+g";
        QTest::newRow("another letter") << "ctrl+super+h";
    }

    void otherCombinationsDoNotRunIt()
    {
        QFETCH(QString, keys);
        int runs = 0;
        auto registration = registerKey(Qt::Key_G, ctrlSuper, [&] { ++runs; }, this);
        QVERIFY(registration && registration->hotKey);
        xdotool({QStringLiteral("key"), keys});
        QTest::qWait(300);
        QCOMPARE(runs, 0);
        // The same registration still answers its own combination.
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+super+g")});
        QTRY_COMPARE(runs, 1);
    }

    void refusedWhenAnotherProcessHoldsIt_data()
    {
        QTest::addColumn<QStringList>("held");
        QTest::newRow("the combination") << QStringList{};
        // Our plain grab succeeds, the NumLock one fails: all must be let go.
        QTest::newRow("only its NumLock variant") << QStringList{"numlock"};
    }

    void refusedWhenAnotherProcessHoldsIt()
    {
        QFETCH(QStringList, held);
        std::shared_ptr<Registration> refused;
        quint32 before = 0;
        {
            Holder holder(held);
            QVERIFY(holder.waitGrabbed());
            auto earlier = registerKey(Qt::Key_F4, ctrlSuper, [] {}, this);
            QVERIFY(earlier && earlier->hotKey);
            before = earlier->hotKey->id();

            QTest::ignoreMessage(QtWarningMsg, refusedBusy);
            QTest::failOnWarning(QRegularExpression(QStringLiteral("hotkey registration")));
            int runs = 0;
            refused = registerKey(Qt::Key_G, ctrlSuper, [&] { ++runs; }, this);
            QVERIFY(refused && refused->done);
            QVERIFY(!refused->hotKey);
            QVERIFY(!GlobalHotKey::hasAction(before + 1));
            xdotool({QStringLiteral("key"), QStringLiteral("ctrl+super+g")});
            QTest::qWait(300);
            QCOMPARE(runs, 0);
        }
        // With the other client gone, nothing of ours is left grabbed (probed
        // before registering again, which would re-grab the same combinations)
        // and the next registration takes a fresh id.
        QCOMPARE(probeFromOtherClient(), 0);
        auto next = registerKey(Qt::Key_G, ctrlSuper, [] {}, this);
        QVERIFY(next && next->hotKey);
        QCOMPARE(next->hotKey->id(), before + 2);
    }

    void afterTeardownAPressNoLongerReachesTheProgram()
    {
        int runs = 0;
        auto registration = registerKey(Qt::Key_G, ctrlSuper, [&] { ++runs; }, this);
        QVERIFY(registration && registration->hotKey);
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+super+g")});
        QTRY_COMPARE(runs, 1);

        const int pressesBefore = m_watcher.presses;
        registration->hotKey.reset();
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+super+g")});
        QTest::qWait(300);
        QCOMPARE(runs, 1);
        // Not even the X event arrives: the grab is gone (this process has no window to type into).
        QCOMPARE(m_watcher.presses, pressesBefore);
    }

    void resultIsDroppedWhenTheContextIsGone()
    {
        auto *context = new QObject;
        bool called = false;
        GlobalHotKey::create(Qt::Key_G, ctrlSuper, [] {}, context,
                             [&called](std::unique_ptr<GlobalHotKey>, HotKeyStatus) { called = true; });
        delete context;
        QTest::qWait(200);
        QVERIFY(!called);
        // cleanup() proves the grab was released with it.
    }

private:
    PressWatcher m_watcher;
};

QTEST_MAIN(TestGlobalHotKeyX11)
#include "tst_globalhotkey_x11.moc"
