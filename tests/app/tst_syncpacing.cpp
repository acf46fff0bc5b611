// How often the controller talks to GitHub: one sync at a time, nothing
// while a rate limit holds, back again by itself after a failure that passes
// or after the machine wakes or the network returns, never again by itself
// after a refused token. The fake server and the keyring are real; the
// scheduler's time is a clock the test moves by hand.
#include "app/AppDelegate.h"
#include "core/Cache.h"
#include "FakeClock.h"
#include "FakeGitHubServer.h"
#include "github/Keychain.h"
#include "PrivateBus.h"
#include "StoredToken.h"
#include "ui/StatusMenu.h"

#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QNetworkInformation>
#include <QThread>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QSystemTrayIcon>
#include <QTest>

#include <atomic>

using namespace velkarin;
using namespace velkarin::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString testToken = u"ghp_pacing-token"_s;
const QString orgsPath = u"/user/orgs?per_page=100"_s;

// Until the retry after a failure or a rate limit is due.
std::chrono::milliseconds untilRetry(const AppDelegate &app)
{
    return app.scheduler().retryRemaining();
}

// NetworkManager's stand-in: the two properties Qt's network information
// reads, and their PropertiesChanged. It answers from a thread of its own:
// Qt asks for the properties with a blocking call from the main thread.
class NetworkManagerStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
    Q_PROPERTY(uint State READ state)
    Q_PROPERTY(uint Connectivity READ connectivity)

public:
    static constexpr uint disconnected = 20;
    static constexpr uint connectedGlobal = 70;

    uint state() const { return m_state; }
    uint connectivity() const { return m_state == connectedGlobal ? 4 : 1; }

    // On the stand-in's thread.
    bool start(const QString &address)
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, u"network-manager-stand-in"_s);
        return bus.registerObject(u"/org/freedesktop/NetworkManager"_s, this, QDBusConnection::ExportAllProperties)
            && bus.registerService(u"org.freedesktop.NetworkManager"_s);
    }
    void setState(uint state)
    {
        m_state = state;
        const uint now = state;
        QDBusMessage changed = QDBusMessage::createSignal(u"/org/freedesktop/NetworkManager"_s,
                                                          u"org.freedesktop.DBus.Properties"_s, u"PropertiesChanged"_s);
        changed << u"org.freedesktop.NetworkManager"_s
                << QVariantMap{{u"State"_s, QVariant::fromValue(now)},
                               {u"Connectivity"_s, QVariant::fromValue(connectivity())}}
                << QStringList();
        QDBusConnection(u"network-manager-stand-in"_s).send(changed);
    }

private:
    std::atomic<uint> m_state{disconnected};
};

} // namespace

class TestSyncPacing : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_cacheDir;
    // logind's and NetworkManager's stand-ins live on a system bus of the
    // test's own, never the machine's.
    std::unique_ptr<PrivateBus> m_systemBus;
    QThread m_networkThread;
    NetworkManagerStandIn *m_network = nullptr;

    static std::unique_ptr<AppDelegate> makeApp(const FakeGitHubServer &server, FakeClock &clock)
    {
        return std::make_unique<AppDelegate>(GitHubEndpoints(server.baseUrl(), server.baseUrl()),
                                             GitHubClient::Timeouts{.idle = 10s}, &clock);
    }

    void setNetwork(uint state)
    {
        QMetaObject::invokeMethod(m_network, [this, state] { m_network->setState(state); },
                                  Qt::BlockingQueuedConnection);
    }
    // Qt's view of the network: once it changed, NetworkReturn has been told.
    static QNetworkInformation::Reachability reachability()
    {
        QNetworkInformation *info = QNetworkInformation::instance();
        return info ? info->reachability() : QNetworkInformation::Reachability::Unknown;
    }

    // logind says the machine woke.
    static void wake()
    {
        QDBusMessage signal = QDBusMessage::createSignal(u"/org/freedesktop/login1"_s,
                                                         u"org.freedesktop.login1.Manager"_s, u"PrepareForSleep"_s);
        signal << false;
        QVERIFY(QDBusConnection(u"logind-stand-in"_s).send(signal));
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("XDG_CACHE_HOME", m_cacheDir.path().toUtf8());
        qputenv("VELKARIN_HOTKEY_BACKEND", "none");
        m_systemBus = std::make_unique<PrivateBus>();
        QVERIFY(!m_systemBus->address().isEmpty());
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_systemBus->address().toUtf8());
        QVERIFY2(test::storeToken(testToken), test::noKeyring);
        // Offline from the start: the first launch loads Qt's backend against it.
        m_network = new NetworkManagerStandIn;
        m_network->moveToThread(&m_networkThread);
        connect(&m_networkThread, &QThread::finished, m_network, &QObject::deleteLater);
        m_networkThread.start();
        bool started = false;
        QMetaObject::invokeMethod(m_network, [this, &started] { started = m_network->start(m_systemBus->address()); },
                                  Qt::BlockingQueuedConnection);
        QVERIFY(started);
        QDBusConnection logind = QDBusConnection::connectToBus(m_systemBus->address(), u"logind-stand-in"_s);
        QVERIFY(logind.isConnected());
        QVERIFY(logind.registerService(u"org.freedesktop.login1"_s));
    }

    // Every case starts with no catalogue, and offline.
    void init()
    {
        QFile::remove(Cache::filePath());
        setNetwork(NetworkManagerStandIn::disconnected);
        if (QNetworkInformation::instance())
            QTRY_VERIFY(reachability() != QNetworkInformation::Reachability::Online);
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(u"logind-stand-in"_s);
        m_networkThread.quit();
        m_networkThread.wait();
        QCOMPARE(Keychain::clear(), Keychain::ClearOutcome::Cleared);
    }

    void clicksDuringASyncAddOneMore()
    {
        FakeGitHubServer server({u"--repos"_s, u"150"_s, u"--slow"_s, u"/user/repos?page=1"_s, u"1"_s});
        QVERIFY(server.isRunning());
        FakeClock clock;
        auto app = makeApp(server, clock);
        QSignalSpy finished(app.get(), &AppDelegate::refreshFinished);
        app->launch();
        QTRY_VERIFY(!server.requests().isEmpty());
        for (int i = 0; i < 5; ++i)
            app->refreshNowClicked();
        QVERIFY(app->statusMenu().toolTip().contains(u"Refreshing…"_s));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 20000);
        // The second was the last: none runs or is to follow.
        QVERIFY(!app->scheduler().isSyncing());
        QVERIFY(!app->scheduler().isFollowUpQueued());
        QCOMPARE(server.requestPaths().count(orgsPath), 2);
        QVERIFY(!app->statusMenu().toolTip().contains(u"Refreshing…"_s));
        QCOMPARE(app->statusMenu().statusLine(), u"150 repos · 0 orgs"_s);
    }

    // No request before the time GitHub named, then one, and the catalogue arrives.
    void rateLimitHoldsEveryRequestBack_data()
    {
        QTest::addColumn<QStringList>("limit");
        QTest::newRow("403 with nothing remaining, reset in 3 s")
            << QStringList{u"--rate-limit"_s, u"/user/orgs"_s, u"3"_s};
        QTest::newRow("429 with Retry-After: 3") << QStringList{u"--retry-after"_s, u"/user/orgs"_s, u"3"_s};
    }
    void rateLimitHoldsEveryRequestBack()
    {
        QFETCH(QStringList, limit);
        FakeGitHubServer server(QStringList{u"--repos"_s, u"5"_s, u"--fault-limit"_s, u"1"_s} + limit);
        QVERIFY(server.isRunning());
        FakeClock clock;
        auto app = makeApp(server, clock);
        QSignalSpy finished(app.get(), &AppDelegate::refreshFinished);
        app->launch();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        QCOMPARE(server.requests().size(), 1);
        const QDateTime until = app->catalogueStatus().limitedUntil();
        QVERIFY(until.isValid());
        QCOMPARE(until, app->scheduler().limitedUntil());
        const QString note = u"GitHub rate limit — next refresh at "_s + until.toLocalTime().toString(u"HH:mm"_s);
        QVERIFY2(app->statusMenu().toolTip().contains(note), qPrintable(app->statusMenu().toolTip()));
        QCOMPARE(app->viewModel().notes().value(0).text, note);

        for (int i = 0; i < 4; ++i) {
            app->refreshNowClicked();
            QVERIFY(!app->refresh());
            app->refreshUnlessRunning();
        }
        // Up to the named time nothing starts, nor until the retry after it.
        clock.advance(std::chrono::milliseconds(clock.now().msecsTo(until)) - 1ms);
        QVERIFY(!app->refresh());
        QVERIFY(app->scheduler().isRetryPending());
        clock.advance(untilRetry(*app) - 1ms);
        QVERIFY(!app->scheduler().isSyncing());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(server.requests().size(), 1);

        clock.advance(1ms);
        QVERIFY(app->scheduler().isSyncing());
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 15000);
        QVERIFY(clock.now() >= until);
        QCOMPARE(server.requestPaths().count(orgsPath), 2);
        QCOMPARE(app->statusMenu().statusLine(), u"5 repos · 0 orgs"_s);
        QVERIFY(!app->catalogueStatus().failure());
    }

    // GitHub unreachable at launch, back a little later: the catalogue comes
    // without anybody asking, the wait doubling after each failure.
    void recoversByItselfAfterAPassingFailure()
    {
        QTemporaryDir dir;
        const QString back = dir.filePath(u"back"_s);
        FakeGitHubServer server({u"--repos"_s, u"5"_s, u"--status"_s, u"/user/orgs"_s, u"503"_s, u"--until"_s, back});
        QVERIFY(server.isRunning());
        FakeClock clock;
        auto app = makeApp(server, clock);
        QSignalSpy finished(app.get(), &AppDelegate::refreshFinished);
        app->launch();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);
        QCOMPARE(app->catalogueStatus().failure()->kind(), SyncFailure::Kind::HttpStatus);
        QVERIFY(app->scheduler().isRetryPending());
        const auto firstWait = untilRetry(*app);
        QVERIFY(firstWait <= AppDelegate::defaultBackOff * 6 / 5);

        // Each try asks for the page twice (one retry of a passing fault).
        clock.advance(firstWait);
        QVERIFY(app->scheduler().isSyncing());
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 15000);
        QVERIFY(app->scheduler().isRetryPending());
        QVERIFY(untilRetry(*app) >= AppDelegate::defaultBackOff * 2 * 4 / 5);
        QCOMPARE(server.requestPaths().count(orgsPath), 4);

        QFile(back).open(QIODevice::WriteOnly);
        clock.advance(untilRetry(*app));
        QTRY_COMPARE_WITH_TIMEOUT(app->statusMenu().statusLine(), u"5 repos · 0 orgs"_s, 15000);
        QVERIFY(!app->catalogueStatus().failure());
        QVERIFY(!app->scheduler().isRetryPending());
    }

    // Refused: no retry; only the half-hourly refresh tries again (and asks for a token again).
    void refusedTokenIsNotTriedAgainByItself()
    {
        FakeGitHubServer server({u"--status"_s, u"/user/orgs"_s, u"401"_s});
        QVERIFY(server.isRunning());
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [] {
            if (QWidget *prompt = QApplication::activeModalWidget())
                prompt->close();
        });
        closer.start(20);
        FakeClock clock;
        auto app = makeApp(server, clock);
        QSignalSpy finished(app.get(), &AppDelegate::refreshFinished);
        app->launch();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        QVERIFY(!app->scheduler().isRetryPending());
        clock.advance(AppDelegate::refreshInterval - 1s);
        QVERIFY(!app->scheduler().isSyncing());
        QCOMPARE(server.requests().size(), 1);
    }

    // Offline at launch; NetworkManager says the network is back: the sync
    // runs at once, not at the back-off's next try.
    void networkReturnRefreshesAtOnce()
    {
        QTemporaryDir dir;
        const QString back = dir.filePath(u"back"_s);
        FakeGitHubServer server({u"--repos"_s, u"5"_s, u"--status"_s, u"/user/orgs"_s, u"503"_s, u"--until"_s, back});
        QVERIFY(server.isRunning());
        FakeClock clock;
        auto app = makeApp(server, clock);
        QSignalSpy finished(app.get(), &AppDelegate::refreshFinished);
        app->launch();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);
        QVERIFY(app->catalogueStatus().failure());
        QVERIFY(app->scheduler().isRetryPending());

        QFile(back).open(QIODevice::WriteOnly);
        QElapsedTimer elapsed;
        elapsed.start();
        setNetwork(NetworkManagerStandIn::connectedGlobal);
        QTRY_COMPARE_WITH_TIMEOUT(app->statusMenu().statusLine(), u"5 repos · 0 orgs"_s, 10000);
        qInfo("catalogue back %lld ms after NetworkManager said the network returned", elapsed.elapsed());
        QVERIFY(!app->catalogueStatus().failure());
    }

    // After a wake the network's return still refreshes: a sync that started
    // before the network was up (a wake's, say) and fails for it is followed
    // at once, not after the back-off; one that already failed is tried again at once.
    void networkBackAfterAWake_data()
    {
        QTest::addColumn<bool>("backWhileSyncing");
        QTest::newRow("back while a sync that began offline runs, which then fails") << true;
        QTest::newRow("back after the wake's sync failed") << false;
    }
    void networkBackAfterAWake()
    {
        QFETCH(bool, backWhileSyncing);
        QTemporaryDir dir;
        const QString release = dir.filePath(u"release"_s);
        // Each failed sync asks twice; held, the launch's sync is the one under
        // way when the network returns. Otherwise the launch's and the wake's fail.
        QStringList args{u"--repos"_s, u"5"_s, u"--status"_s, u"/user/orgs"_s, u"503"_s, u"--fault-limit"_s,
                         backWhileSyncing ? u"2"_s : u"4"_s};
        if (backWhileSyncing)
            args << u"--hold-token"_s << FakeGitHubServer::tokenHash(testToken) << release;
        FakeGitHubServer server(args);
        QVERIFY(server.isRunning());
        FakeClock clock;
        auto app = makeApp(server, clock);
        app->setBackOff(10min);
        QSignalSpy finished(app.get(), &AppDelegate::refreshFinished);
        app->launch();
        if (backWhileSyncing) {
            QTRY_VERIFY(!server.requests().isEmpty());
            QVERIFY(app->scheduler().isSyncing());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);
            wake();
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 15000);
            QCOMPARE(server.requestPaths().count(orgsPath), 4);
            QVERIFY(app->scheduler().isRetryPending());
        }
        QVERIFY(QNetworkInformation::instance());
        setNetwork(NetworkManagerStandIn::connectedGlobal);
        QTRY_COMPARE(reachability(), QNetworkInformation::Reachability::Online);
        if (backWhileSyncing) {
            QVERIFY(app->scheduler().isSyncing());
            QFile(release).open(QIODevice::WriteOnly);
        }
        // The clock stands still: only the network's return can bring the catalogue.
        QTRY_COMPARE_WITH_TIMEOUT(app->statusMenu().statusLine(), u"5 repos · 0 orgs"_s, 15000);
        QVERIFY(!app->catalogueStatus().failure());
        QVERIFY(!app->scheduler().isRetryPending());
    }

    // logind says the machine woke: an old catalogue (here: none at all) is refreshed at once.
    void wakingRefreshesAnOldCatalogue()
    {
        FakeGitHubServer server({u"--repos"_s, u"5"_s, u"--status"_s, u"/user/orgs"_s, u"404"_s, u"--fault-limit"_s, u"1"_s});
        QVERIFY(server.isRunning());
        FakeClock clock;
        auto app = makeApp(server, clock);
        QSignalSpy finished(app.get(), &AppDelegate::refreshFinished);
        app->launch();
        // A failure that does not pass: nothing is tried again until something changes.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        QVERIFY(!app->scheduler().isRetryPending());
        QVERIFY(!app->scheduler().isSyncing());
        QCOMPARE(server.requests().size(), 1);

        wake();
        QTRY_COMPARE_WITH_TIMEOUT(app->statusMenu().statusLine(), u"5 repos · 0 orgs"_s, 10000);
        QCOMPARE(server.requestPaths().count(orgsPath), 2);
    }
};

QTEST_MAIN(TestSyncPacing)
#include "tst_syncpacing.moc"
