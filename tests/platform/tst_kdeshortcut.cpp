// Whether Plasma's shortcut daemon serves our combination through the desktop
// entry: asked of a stand-in daemon on the session's private bus. An entry the
// daemon knows with no key serves nothing, and says so in the log.
#include "FakeKGlobalAccel.h"
#include "platform/KdeShortcut.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <optional>

using namespace velkarin;

namespace {

const QString entry = QStringLiteral("org.velkarin.Velkarin.desktop");
// Modifiers and key share one int, the form in which the rows below hand a key to the fake daemon.
const int ctrlMetaG = int(Qt::ControlModifier | Qt::MetaModifier) | Qt::Key_G;

} // namespace

// Lets QTest keep the optional in a data column and QFETCH take it out again.
Q_DECLARE_METATYPE(std::optional<FakeKGlobalAccel::Component>)

class TestKdeShortcut : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A key sequence is four ints, with zeros for the unused places. Without a component the
    // answer is no and the log stays quiet; with a component that gives the toggle action no key,
    // the answer is no and a warning is due.
    void heldOnlyWithAKey_data()
    {
        using Component = FakeKGlobalAccel::Component;
        QTest::addColumn<std::optional<Component>>("component");
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("logged");
        const QString toggle = QString::fromLatin1(KdeShortcut::toggleAction);
        QTest::newRow("no entry") << std::optional<Component>() << false << false;
        QTest::newRow("the entry with its key")
            << std::optional<Component>(Component{entry, toggle, {{ctrlMetaG, 0, 0, 0}}}) << true << false;
        // The first sequence is all zeros and the second holds the key, so a query that looked at
        // the first alone would wrongly answer no.
        QTest::newRow("the entry with a second key only")
            << std::optional<Component>(Component{entry, toggle, {{0, 0, 0, 0}, {ctrlMetaG, 0, 0, 0}}}) << true
            << false;
        QTest::newRow("the entry without a key") << std::optional<Component>(Component{entry, toggle, {}}) << false
                                                 << true;
        QTest::newRow("the entry whose key was cleared")
            << std::optional<Component>(Component{entry, toggle, {{0, 0, 0, 0}}}) << false << true;
        // The component is known and has a key, but not under the toggle action, so it counts as
        // one without a key.
        QTest::newRow("the entry with a key for another action only")
            << std::optional<Component>(Component{entry, QStringLiteral("_launch"), {{ctrlMetaG, 0, 0, 0}}})
            << false << true;
    }

    void heldOnlyWithAKey()
    {
        QFETCH(std::optional<FakeKGlobalAccel::Component>, component);
        QFETCH(bool, held);
        QFETCH(bool, logged);

        // The daemon on a connection of its own, as a separate process would be.
        QDBusConnection daemon = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("daemon"));
        // Runs on an early return from a failed check too, so the next row does not meet this
        // row's connection under the same name.
        const auto disconnect = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("daemon")); });
        FakeKGlobalAccel fake(component);
        // The object goes up before the service name, so whoever sees the name finds the object
        // behind it.
        QVERIFY(daemon.registerVirtualObject(QStringLiteral("/kglobalaccel"), &fake));
        QVERIFY2(daemon.registerService(QStringLiteral("org.kde.kglobalaccel")), "a shortcut daemon runs already");

        // An announced message that never comes fails the row, and failOnWarning() below fails it
        // for a warning not announced here. Together they hold the log to exactly what the row
        // expects.
        if (logged)
            QTest::ignoreMessage(QtWarningMsg,
                                 "Velkarin: Plasma has Velkarin's shortcut with no key assigned (System Settings, "
                                 "Shortcuts); taking Ctrl+Meta+G here instead");
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        QObject context;
        std::optional<bool> answer;
        int answers = 0;
        KdeShortcut::query(QDBusConnection::sessionBus(), entry, &context, [&](bool value) {
            answer = value;
            ++answers;
        });
        // The answer may come through the event loop, which this keeps running while it polls.
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, held);
        // One more turn of the event loop, so that a second call of the callback would be counted.
        QTest::qWait(0);
        QCOMPARE(answers, 1);

        QVERIFY(daemon.unregisterService(QStringLiteral("org.kde.kglobalaccel")));
        daemon.unregisterObject(QStringLiteral("/kglobalaccel"));
    }
};

QTEST_GUILESS_MAIN(TestKdeShortcut)
#include "tst_kdeshortcut.moc"
