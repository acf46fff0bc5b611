// A hostile or compromised GitHub Enterprise server that answers well-formed
// pages with records meant to mislead: repositories that lead to other
// hosts, logins that smuggle a query into a URL, names that bloat the
// catalogue; and a base URL that carries a secret. The controller runs
// in-process against the fake server; what is checked is what the user would
// lose.
#include "app/AppDelegate.h"
#include "CacheFixture.h"
#include "core/Cache.h"
#include "FakeGitHubServer.h"
#include "github/Keychain.h"
#include "PeakRss.h"
#include "TestToken.h"
#include "ui/SearchPanel.h"
#include "UrlCatcher.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace velkarin;
using namespace velkarin::test;
using namespace Qt::StringLiterals;

namespace {

const QString webBase = u"https://github.com"_s;


} // namespace

class TestHostileRecords : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_cacheDir;
    test::UrlCatcher m_catcher{{u"https"_s, u"http"_s}};

    // Launches a controller against `server` and waits for its first sync.
    std::unique_ptr<AppDelegate> syncedApp(const FakeGitHubServer &server)
    {
        auto app = std::make_unique<AppDelegate>(GitHubEndpoints(server.baseUrl(), webBase));
        QSignalSpy finished(app.get(), &AppDelegate::refreshFinished);
        app->launch();
        if (!QTest::qWaitFor([&finished] { return finished.count() >= 1; }, 60000))
            return nullptr;
        return app;
    }

    // Selects the item with this title and asks to open it.
    void open(AppDelegate &app, const QString &title)
    {
        SearchVM &vm = app.viewModel();
        vm.setQuery(title);
        vm.refilter();
        QVERIFY(!vm.results().isEmpty());
        vm.setSelected(0);
        vm.openSelected();
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("XDG_CACHE_HOME", m_cacheDir.path().toUtf8());
        qputenv("VELKARIN_HOTKEY_BACKEND", "none");
        QCOMPARE(Keychain::set(reliabilityToken), Keychain::StoreOutcome::Stored);
    }

    void init()
    {
        m_catcher.urls.clear();
        QCOMPARE(Cache::save({}), Cache::SaveOutcome::Saved);
    }

    void cleanupTestCase()
    {
        QCOMPARE(Keychain::clear(), Keychain::ClearOutcome::Cleared);
    }

    void nothingOpensOutsideTheWebBase_data()
    {
        QTest::addColumn<QString>("htmlUrlBase");
        QTest::newRow("another host") << u"https://evil.example/phish"_s;
        QTest::newRow("a downgrade to http") << u"http://github.com"_s;
        QTest::newRow("user info hiding another host") << u"https://github.com@evil.example/x"_s;
    }
    void nothingOpensOutsideTheWebBase()
    {
        QFETCH(QString, htmlUrlBase);
        FakeGitHubServer server({u"--repos"_s, u"5"_s, u"--html-url-base"_s, htmlUrlBase});
        QVERIFY(server.isRunning());
        auto app = syncedApp(server);
        QVERIFY(app);
        QCOMPARE(app->viewModel().all().size(), 5); // the records are kept and shown...
        bool closed = false;
        app->viewModel().onClose = [&closed] { closed = true; };
        open(*app, u"repo-0002"_s);
        QVERIFY2(m_catcher.urls.isEmpty(), qPrintable(m_catcher.urls.value(0).toString())); // ...but lead nowhere
        QVERIFY(!closed);
    }

    void anOddLoginOpensOnlyItsOwnPage()
    {
        FakeGitHubServer server({u"--orgs"_s, u"1"_s, u"--org-login"_s, u"org?x=1#frag"_s});
        QVERIFY(server.isRunning());
        auto app = syncedApp(server);
        QVERIFY(app);
        open(*app, u"org?x=1#frag"_s);
        QCOMPARE(m_catcher.urls.size(), 1);
        const QUrl opened = m_catcher.urls.first();
        QVERIFY(!opened.hasQuery() && !opened.hasFragment());
        QCOMPARE(opened.host(), u"github.com"_s);
        QCOMPARE(opened.path(QUrl::FullyDecoded), u"/org?x=1#frag"_s);
    }

    void aBloatingServerIsRefusedWithinBounds()
    {
        // 25 pages of 100 repositories with 25 KB names: within every size
        // limit per page, a 250 MB catalogue in all.
        seedCache();
        const QByteArray before = cacheBytes();
        FakeGitHubServer server({u"--repos"_s, u"2500"_s, u"--name-length"_s, u"25000"_s});
        QVERIFY(server.isRunning());
        const qint64 peakBefore = peakRssMb();
        auto app = syncedApp(server);
        QVERIFY(app);
        QCOMPARE(cacheBytes(), before); // nothing oversized was stored
        QCOMPARE(app->viewModel().all(), Cache::load());
        QCOMPARE(server.requestPaths().size(), 2); // the first page failed the sync

        QElapsedTimer clock;
        clock.start();
        app->showPanel();
        QVERIFY(app->panel()->isVisible());
        const qint64 showMs = clock.elapsed();
        const qint64 growth = peakRssMb() - peakBefore;
        qInfo("bloating server: peak memory grew by %lld MB, the panel showed in %lld ms", growth, showMs);
        QVERIFY2(growth < 64, qPrintable(u"peak memory grew by %1 MB"_s.arg(growth)));
    }

    void aBaseUrlWithASecretIsRefusedWithoutPrintingIt()
    {
        const QString secret = u"ghp_in-the-base-url-3Zp8"_s;
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"VELKARIN_GITHUB_API_URL"_s, u"https://x-access-token:%1@ghe.example"_s.arg(secret));
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(VELKARIN_BINARY), {});
        QVERIFY(app.waitForFinished(20000));
        QCOMPARE(app.exitCode(), 2);
        const QString output = QString::fromUtf8(app.readAllStandardError() + app.readAllStandardOutput());
        QVERIFY2(output.contains(u"user name or password"_s), qPrintable(output));
        QVERIFY2(!output.contains(secret) && !output.contains(u"x-access-token"_s), "the secret was printed");
    }
};

QTEST_MAIN(TestHostileRecords)
#include "tst_hostilerecords.moc"
