// KRunner's D-Bus runner over a catalogue in hand: what a query session offers,
// and the session's end (Teardown), on a real D-Bus connection.
#include "launcher/KRunnerAdaptor.h"
#include "launcher/LauncherService.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusServer>
#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>

using namespace velkarin;
using namespace Qt::StringLiterals;

namespace {

const QString copyAction = u"copy"_s;

Item repo(int n)
{
    const QString url = u"https://github.com/octocat/repo-%1"_s.arg(n, 4, 10, QLatin1Char('0'));
    return Item(url, Kind::Repo, url.section(u'/', -1), u"octocat"_s, url, false, std::nullopt);
}

// The service with a clipboard whose availability the test sets, counting each question.
struct Runner {
    ShownCatalogue items{Items{repo(1), repo(2), repo(3), repo(12)}};
    bool clipboard = true;
    int asked = 0;
    LauncherService service{{
        [this]() -> const ShownCatalogue & { return items; },
        [](const QString &) {},
        [](const QUrl &) {},
        [](const QString &) {},
        [this] {
            ++asked;
            return clipboard;
        },
        QUrl(u"https://github.com"_s),
        {},
    }};
    KRunnerAdaptor &adaptor = *service.findChild<KRunnerAdaptor *>();

    bool actionsOfferCopy()
    {
        const QList<KRunnerAction> actions = adaptor.Actions();
        return std::any_of(actions.begin(), actions.end(), [](const KRunnerAction &a) { return a.id == copyAction; });
    }
    // Whether every match of "repo" offers the copy (false when any lacks it).
    bool matchesOfferCopy()
    {
        const QList<KRunnerMatch> matches = adaptor.Match(u"repo"_s);
        return !matches.isEmpty() && std::all_of(matches.begin(), matches.end(), [](const KRunnerMatch &m) {
            return m.properties.value(u"actions"_s).toStringList().contains(copyAction);
        });
    }
};

} // namespace

class TestKRunnerAdaptor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // KRunner calls Match on every keystroke; the clipboard's answer is a bus
    // round trip on Wayland, so one question per session, whatever it asks.
    void clipboardAskedOncePerSession_data()
    {
        QTest::addColumn<QStringList>("calls"); // Actions, Match (of "repo", 4 matches), Teardown
        QTest::addColumn<int>("asked");
        QTest::newRow("one Match of several matches") << QStringList{u"Match"_s} << 1;
        QTest::newRow("Actions then keystrokes") << QStringList{u"Actions"_s, u"Match"_s, u"Match"_s, u"Match"_s} << 1;
        QTest::newRow("each session asks again")
            << QStringList{u"Match"_s, u"Teardown"_s, u"Match"_s, u"Match"_s, u"Teardown"_s, u"Actions"_s} << 3;
        QTest::newRow("Teardown alone asks nothing") << QStringList{u"Teardown"_s, u"Teardown"_s} << 0;
        QTest::newRow("a blank query asks nothing") << QStringList{u"Blank"_s} << 0;
    }
    void clipboardAskedOncePerSession()
    {
        QFETCH(QStringList, calls);
        QFETCH(int, asked);
        Runner runner;
        for (const QString &call : calls) {
            if (call == u"Actions"_s)
                QVERIFY(runner.actionsOfferCopy());
            else if (call == u"Match"_s)
                QCOMPARE(runner.adaptor.Match(u"repo"_s).size(), runner.items.items().size());
            else if (call == u"Blank"_s)
                QVERIFY(runner.adaptor.Match(u"  "_s).isEmpty());
            else
                runner.adaptor.Teardown();
        }
        QCOMPARE(runner.asked, asked);
    }

    // Within a session the actions and every match agree; a clipboard service
    // that comes or goes counts from the next session, never half-way through.
    void copyOfferedAsTheSessionBegan_data()
    {
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("after");
        QTest::addColumn<bool>("teardown"); // between the two queries
        QTest::addColumn<bool>("offeredAfter");
        QTest::newRow("clipboard comes, same session: not yet") << false << true << false << false;
        QTest::newRow("clipboard comes, next session: offered") << false << true << true << true;
        QTest::newRow("clipboard goes, same session: still offered") << true << false << false << true;
        QTest::newRow("clipboard goes, next session: withdrawn") << true << false << true << false;
    }
    void copyOfferedAsTheSessionBegan()
    {
        QFETCH(bool, before);
        QFETCH(bool, after);
        QFETCH(bool, teardown);
        QFETCH(bool, offeredAfter);
        Runner runner;
        runner.clipboard = before;
        QCOMPARE(runner.matchesOfferCopy(), before);
        QCOMPARE(runner.actionsOfferCopy(), before);
        runner.clipboard = after;
        if (teardown)
            runner.adaptor.Teardown();
        QCOMPARE(runner.actionsOfferCopy(), offeredAfter);
        QCOMPARE(runner.matchesOfferCopy(), offeredAfter);
    }

    // KRunner calls Teardown (no arguments, no value) after every session; an
    // unknown method would be answered with an error and logged by Qt.
    void teardownAnsweredOnTheBus()
    {
        Runner runner;
        QDBusServer server(u"unix:tmpdir=%1"_s.arg(QDir::tempPath()));
        QVERIFY2(server.isConnected(), qPrintable(server.lastError().message()));
        connect(&server, &QDBusServer::newConnection, &runner.service, [&runner](const QDBusConnection &peer) {
            QDBusConnection(peer).registerObject(LauncherService::objectPath(), &runner.service,
                                                 QDBusConnection::ExportAdaptors);
        });
        QDBusConnection krunner = QDBusConnection::connectToPeer(server.address(), u"krunner"_s);
        const auto cleanup = qScopeGuard([] { QDBusConnection::disconnectFromPeer(u"krunner"_s); });
        QVERIFY2(krunner.isConnected(), qPrintable(krunner.lastError().message()));

        // The server side answers from this thread's event loop: wait without blocking it.
        const auto call = [&krunner](const QString &interface, const QString &method, const QVariantList &args = {}) {
            QDBusMessage message =
                QDBusMessage::createMethodCall(QString(), LauncherService::objectPath(), interface, method);
            message.setArguments(args);
            QDBusPendingCall pending = krunner.asyncCall(message, 5000);
            if (!QTest::qWaitFor([&pending] { return pending.isFinished(); }, 6000))
                return QDBusMessage(); // an invalid message fails the caller's check
            return pending.reply();
        };
        const auto introspect = [&call] {
            return call(u"org.freedesktop.DBus.Introspectable"_s, u"Introspect"_s).arguments().value(0).toString();
        };
        // (The object is registered once the server has seen the connection.)
        const QString start = u"<interface name=\"org.kde.krunner1\">"_s;
        QTRY_VERIFY(introspect().contains(start));
        const QString xml = introspect();
        const qsizetype at = xml.indexOf(start);
        const QString krunner1 = xml.mid(at, xml.indexOf(u"</interface>"_s, at) - at);
        // No arguments either way.
        QVERIFY2(krunner1.contains(QRegularExpression(u"<method name=\"Teardown\">\\s*</method>"_s)),
                 qPrintable(krunner1));

        QCOMPARE(call(u"org.kde.krunner1"_s, u"Match"_s, {u"repo"_s}).type(), QDBusMessage::ReplyMessage);
        const QDBusMessage teardown = call(u"org.kde.krunner1"_s, u"Teardown"_s);
        QCOMPARE(teardown.type(), QDBusMessage::ReplyMessage);
        QVERIFY(teardown.arguments().isEmpty());
        QCOMPARE(call(u"org.kde.krunner1"_s, u"Match"_s, {u"repo"_s}).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(runner.asked, 2); // the bus's Teardown ended the first session
    }
};

QTEST_GUILESS_MAIN(TestKRunnerAdaptor)
#include "tst_krunneradaptor.moc"
