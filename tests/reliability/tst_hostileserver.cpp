// Broken and hostile servers: whatever they do, a sync fails with a typed
// error, the event loop keeps turning, the cache on disk stays as it was, no
// token goes anywhere but the configured origin, and the next sync works.
#include "CacheFixture.h"
#include "core/Cache.h"
#include "FakeGitHubServer.h"
#include "github/DecodeError.h"
#include "github/GHError.h"
#include "github/GitHubClient.h"
#include "github/Keychain.h"
#include "github/TransportError.h"
#include "PeakRss.h"
#include "RunTask.h"
#include "StoredToken.h"
#include "SyncSetting.h"
#include "TestToken.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace velkarin;
using test::FakeGitHubServer;
using test::cacheBytes;
using test::seedCache;
using test::runTask;
using test::peakRssMb;

namespace {

const QString webBase = u"https://github.example"_s;

enum class Expect { Transport, TimedOut, Decode };

// Peak resident memory of this process so far, in MB.
// The longest stretch during which the event loop did not get round to a
// 20 ms timer: a blocked GUI thread shows here.
class Ticker
{
public:
    Ticker()
    {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            m_longest = std::max(m_longest, m_clock.restart());
        });
        m_timer.start(20);
    }
    qint64 longestGapMs() const { return std::max(m_longest, m_clock.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

} // namespace

Q_DECLARE_METATYPE(Expect)

class TestHostileServer : public QObject
{
    Q_OBJECT

    test::SyncSetting m_setting{test::reliabilityToken};

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_setting.setUp(), test::noKeyring); }
    void init() { QVERIFY(m_setting.reset()); }
    void cleanupTestCase() { QVERIFY(test::SyncSetting::tearDown()); }

    void failsCleanly_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Expect>("expect");
        QTest::addColumn<int>("code"); // QNetworkReply::NetworkError, or -1 when any will do

        const auto row = [](const char *name, QStringList faults, Expect expect, int code) {
            QTest::newRow(name) << (QStringList{u"--orgs"_s, u"2"_s, u"--repos"_s, u"250"_s, u"--fault-limit"_s,
                                                u"1"_s}
                                    + faults)
                                << expect << code;
        };
        // Once is asked again (tst_githubclient); twice fails the sync.
        row("connection closed mid-body, twice",
            {u"--close-mid-body"_s, u"/user/repos?page=2"_s, u"--fault-limit"_s, u"2"_s}, Expect::Transport,
            QNetworkReply::RemoteHostClosedError);
        row("truncated JSON page", {u"--truncate"_s, u"/user/repos?page=2"_s}, Expect::Decode, -1);
        row("1 GB page, length declared", {u"--huge"_s, u"/user/repos?page=1"_s, u"1024"_s}, Expect::Transport,
            QNetworkReply::UnknownContentError);
        row("1 GB page, chunked without a length", {u"--huge-unsized"_s, u"/user/repos?page=1"_s, u"1024"_s},
            Expect::Transport, QNetworkReply::UnknownContentError);
        row("1 GB organisations", {u"--huge-unsized"_s, u"/user/orgs"_s, u"1024"_s}, Expect::Transport,
            QNetworkReply::UnknownContentError);
        // Qt inflates gzip itself; the cap counts what comes out.
        row("512 MB of JSON gzipped into 0.5 MB", {u"--gzip-bomb"_s, u"/user/repos?page=1"_s, u"512"_s},
            Expect::Transport, QNetworkReply::UnknownContentError);
        row("never answers", {u"--hang"_s, u"/user/repos?page=3"_s}, Expect::TimedOut, -1);
        row("redirect to another host", {u"--redirect"_s, u"/user/repos?page=2"_s, u"{elsewhere}"_s},
            Expect::Transport, QNetworkReply::InsecureRedirectError);
    }
    void failsCleanly()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Expect, expect);
        QFETCH(int, code);
        // Another origin: "localhost" is another host name than the client's 127.0.0.1.
        FakeGitHubServer elsewhere({u"--repos"_s, u"250"_s});
        QVERIFY(elsewhere.isRunning());
        arguments.replaceInStrings(u"{elsewhere}"_s,
                                   u"http://localhost:%1/user/repos?per_page=100&page=2"_s.arg(elsewhere.port()));
        FakeGitHubServer server(arguments);
        QVERIFY(server.isRunning());
        seedCache();
        const QByteArray before = cacheBytes();
        const qint64 peakBefore = peakRssMb();

        GitHubClient client(GitHubEndpoints(server.baseUrl(), webBase), GitHubClient::Timeouts{.idle = 3s});
        Ticker ticker;
        const auto outcome = runTask(client.sync());
        QVERIFY(!outcome.value);
        switch (expect) {
        case Expect::Transport: {
            const auto e = outcome.errorAs<TransportError>();
            QVERIFY2(e, "not a TransportError");
            QVERIFY(!e->timedOut());
            if (code >= 0)
                QCOMPARE(int(e->code()), code);
            break;
        }
        case Expect::TimedOut: {
            const auto e = outcome.errorAs<TransportError>();
            QVERIFY2(e, "not a TransportError");
            QVERIFY(e->timedOut());
            break;
        }
        case Expect::Decode: QVERIFY2(outcome.errorAs<DecodeError>(), "not a DecodeError"); break;
        }
        QVERIFY2(ticker.longestGapMs() < 2000,
                 qPrintable(u"the event loop stalled for %1 ms"_s.arg(ticker.longestGapMs())));
        // Far less than the body on offer: the client never held it.
        const qint64 peakGrowth = peakRssMb() - peakBefore;
        QVERIFY2(peakGrowth < 256, qPrintable(u"peak memory grew by %1 MB"_s.arg(peakGrowth)));
        QCOMPARE(cacheBytes(), before);
        QVERIFY2(elsewhere.requests().isEmpty(), "a request reached another origin");

        // The fault has cleared: the same client recovers on its next sync.
        const auto next = runTask(client.sync());
        QVERIFY2(next.value, "the sync after the fault failed");
        QCOMPARE(next.value->items.size(), 252);
        QCOMPARE(Cache::load(), next.value->items);
    }

    // GitHub gzips its pages; the capped reader must take them whole.
    void compressedPages()
    {
        FakeGitHubServer server({u"--orgs"_s, u"2"_s, u"--repos"_s, u"2600"_s, u"--gzip"_s});
        QVERIFY(server.isRunning());
        GitHubClient client(GitHubEndpoints(server.baseUrl(), webBase), GitHubClient::Timeouts{.idle = 20s});
        const auto outcome = runTask(client.sync());
        QVERIFY2(outcome.value, "sync failed");
        QCOMPARE(outcome.value->items.size(), 2 + GitHubClient::maxRepoPages * GitHubClient::pageSize);
        QVERIFY(outcome.value->gaps.capped);
        QCOMPARE(Cache::load(), outcome.value->items);
    }

    // GitHub never sends more than per_page records; a server that does is
    // taken at its word. Every record is kept in order; the body cap and the
    // page limit still bound the whole.
    void moreThan100RecordsPerPage_data()
    {
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<int>("repos");
        QTest::newRow("150 per page") << 150 << 250;
        QTest::newRow("2,000 on one page") << 2000 << 2000;
    }
    void moreThan100RecordsPerPage()
    {
        QFETCH(int, pageSize);
        QFETCH(int, repos);
        FakeGitHubServer server({u"--orgs"_s, u"1"_s, u"--repos"_s, QString::number(repos), u"--page-size"_s,
                                 QString::number(pageSize)});
        QVERIFY(server.isRunning());
        GitHubClient client(GitHubEndpoints(server.baseUrl(), webBase), GitHubClient::Timeouts{.idle = 20s});
        const auto outcome = runTask(client.sync());
        QVERIFY2(outcome.value, "sync failed");
        const Items &items = outcome.value->items;
        QCOMPARE(items.size(), 1 + repos);
        for (int i = 0; i < repos; ++i)
            QCOMPARE(items[1 + i].title(), u"repo-%1"_s.arg(i, 4, 10, QChar(u'0')));
        QCOMPARE(Cache::load(), items);
    }

    // A certificate no system authority signed: the connection is refused
    // before any HTTP, so the token never leaves.
    void untrustedCertificateRefused()
    {
        QTemporaryDir dir;
        const QString cert = dir.filePath(u"cert.pem"_s), key = dir.filePath(u"key.pem"_s);
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(u"openssl"_s, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-days"_s,
                                     u"2"_s, u"-subj"_s, u"/CN=127.0.0.1"_s, u"-addext"_s,
                                     u"subjectAltName=IP:127.0.0.1"_s, u"-keyout"_s, key, u"-out"_s, cert});
        QVERIFY(openssl.waitForFinished(60000));
        QVERIFY2(openssl.exitCode() == 0, openssl.readAll().constData());

        FakeGitHubServer server({u"--orgs"_s, u"1"_s, u"--tls"_s, cert, key});
        QVERIFY(server.isRunning());
        const QString base = u"https://127.0.0.1:%1"_s.arg(server.port());

        // The server does speak HTTPS: a client that trusts this certificate gets through.
        QNetworkAccessManager trusting;
        QNetworkRequest request(QUrl(base + u"/user/orgs?per_page=100"_s));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(cert));
        request.setSslConfiguration(tls);
        std::unique_ptr<QNetworkReply> reply(trusting.get(request));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 20000);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(server.requests().size(), 1);

        seedCache();
        const QByteArray before = cacheBytes();
        GitHubClient client(GitHubEndpoints(base, webBase), GitHubClient::Timeouts{.idle = 10s});
        const auto e = runTask(client.sync()).errorAs<TransportError>();
        QVERIFY2(e, "not a TransportError");
        QCOMPARE(e->code(), QNetworkReply::SslHandshakeFailedError);
        // Only the trusting client's request, which carried no token.
        const QList<QJsonObject> requests = server.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].value("authorization"_L1).toObject().value("present"_L1).toBool(), false);
        QCOMPARE(cacheBytes(), before);
    }
};

QTEST_GUILESS_MAIN(TestHostileServer)
#include "tst_hostileserver.moc"
