#include "BuildConfig.h"
#include "CacheFixture.h"
#include "core/Cache.h"
#include "FakeGitHubServer.h"
#include "github/DecodeError.h"
#include "github/GHError.h"
#include "github/GitHubClient.h"
#include "github/Keychain.h"
#include "github/OrgRefusal.h"
#include "github/PageValidators.h"
#include "github/SyncFailure.h"
#include "github/SyncTarget.h"
#include "github/TokenIdentity.h"
#include "github/TransportError.h"
#include "RunTask.h"
#include "StoredToken.h"
#include "SyncSetting.h"

#include <QFile>
#include <QJsonArray>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace velkarin;
using test::FakeGitHubServer;
using test::cacheBytes;
using test::seedCache;
using test::runTask;

namespace {

const QString testToken = u"ghp_fake-tøken-for-tests ✓"_s;
const QString webBase = u"https://github.example"_s;
const QString fineGrainedToken = u"github_pat_11AAAAAAA0_fake-for-tests"_s;

enum class Failure { Unauthorized, Status, RateLimited, Decode, Transport };

test::TaskOutcome<SyncResult> fullSyncAgainst(const FakeGitHubServer &server,
                                              GitHubClient::Timeouts timeout = {.idle = 20s})
{
    GitHubClient client(GitHubEndpoints(server.baseUrl(), webBase), timeout);
    return runTask(client.sync());
}

test::TaskOutcome<Items> syncAgainst(const FakeGitHubServer &server,
                                     GitHubClient::Timeouts timeout = {.idle = 20s})
{
    GitHubClient client(GitHubEndpoints(server.baseUrl(), webBase), timeout);
    auto items = [&client]() -> QCoro::Task<Items> { co_return (co_await client.sync()).items; };
    return runTask(items());
}

QStringList expectedPaths(int repoPages)
{
    QStringList paths{u"/user/orgs?per_page=100"_s};
    for (int page = 1; page <= repoPages; ++page)
        paths << u"/user/repos?per_page=100&page=%1&affiliation=owner,collaborator,organization_member"
                 "&sort=pushed&direction=desc"_s.arg(page);
    // Whose token it is, once the catalogue came (no login is known here).
    paths << u"/user"_s;
    return paths;
}

// The first github.com account's files, with its starred repositories wanted.
SyncTarget withStarred(SyncTarget target = SyncTarget::legacy(), const QString &account = u"default"_s)
{
    target.starredCachePath = Cache::starredFilePath(account);
    target.starredValidatorsPath = PageValidators::starredFilePath(account);
    return target;
}

void forgetSaved(const SyncTarget &target)
{
    for (const QString &path : {target.cachePath, target.validatorsPath, target.starredCachePath,
                                target.starredValidatorsPath}) {
        if (!path.isEmpty())
            QFile::remove(path);
    }
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

QStringList headerNames(const QJsonObject &request)
{
    QStringList names;
    for (const QJsonValue &pair : request.value("headers"_L1).toArray())
        names << pair.toArray().at(0).toString().toLower();
    return names;
}

QString headerValue(const QJsonObject &request, QStringView name)
{
    for (const QJsonValue &pair : request.value("headers"_L1).toArray())
        if (pair.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return pair.toArray().at(1).toString();
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(velkarin::HiddenOrg)
Q_DECLARE_METATYPE(velkarin::TokenKind)
Q_DECLARE_METATYPE(velkarin::OrgRefusal::Kind)

class TestGitHubClient : public QObject
{
    Q_OBJECT

    test::SyncSetting m_setting{testToken};

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_setting.setUp(), test::noKeyring); }
    void init() { QVERIFY(m_setting.reset()); }
    void cleanupTestCase() { QVERIFY(test::SyncSetting::tearDown()); }

    void pagesAndCounts_data()
    {
        QTest::addColumn<int>("orgs");
        QTest::addColumn<int>("repos");
        QTest::addColumn<int>("repoPages");
        QTest::addColumn<int>("orgItems");
        QTest::addColumn<int>("repoItems");
        QTest::addColumn<bool>("capped");
        QTest::newRow("nothing at all: orgs and one empty page") << 0 << 0 << 1 << 0 << 0 << false;
        QTest::newRow("exactly 100 asks for one more page") << 0 << 100 << 2 << 0 << 100 << false;
        QTest::newRow("250 takes three pages") << 3 << 250 << 3 << 3 << 250 << false;
        QTest::newRow("2,600 stops after page 25, capped") << 0 << 2600 << 25 << 0 << 2500 << true;
        // Whether more exist is unknown once page 25 is full; the note says only what is shown.
        QTest::newRow("2,500 fills page 25, capped") << 0 << 2500 << 25 << 0 << 2500 << true;
        QTest::newRow("2,499 ends on page 25, not capped") << 0 << 2499 << 25 << 0 << 2499 << false;
        QTest::newRow("150 organisations keep the first 100") << 150 << 10 << 1 << 100 << 10 << false;
    }
    void pagesAndCounts()
    {
        QFETCH(int, orgs);
        QFETCH(int, repos);
        QFETCH(int, repoPages);
        QFETCH(int, orgItems);
        QFETCH(int, repoItems);
        QFETCH(bool, capped);
        FakeGitHubServer server({u"--orgs"_s, QString::number(orgs), u"--repos"_s, QString::number(repos)});
        QVERIFY(server.isRunning());

        const auto outcome = fullSyncAgainst(server);
        QVERIFY2(!outcome.error, "sync failed");
        const Items &items = outcome.value->items;
        QCOMPARE(outcome.value->gaps.capped, capped);
        QVERIFY(!outcome.value->gaps.ssoPartial());

        QCOMPARE(server.requestPaths(), expectedPaths(repoPages));
        QCOMPARE(items.size(), orgItems + repoItems);
        for (int i = 0; i < orgItems; ++i)
            QCOMPARE(items[i].title(), u"org-%1"_s.arg(i, 3, 10, QChar(u'0')));
        // API order kept: the fake server lists repositories newest push first.
        for (int i = 0; i < repoItems; ++i) {
            QCOMPARE(items[orgItems + i].kind(), Kind::Repo);
            QCOMPARE(items[orgItems + i].title(), u"repo-%1"_s.arg(i, 4, 10, QChar(u'0')));
        }
        // The cache holds exactly the returned catalogue; an empty one is "[]".
        QCOMPARE(Cache::load(), items);
        if (items.isEmpty())
            QCOMPARE(cacheBytes(), QByteArray("[]"));
    }

    void itemMapping()
    {
        FakeGitHubServer server({u"--orgs"_s, u"2"_s, u"--repos"_s, u"4"_s, u"--pushed-at-null"_s, u"1"_s,
                                 u"--pushed-at-missing"_s, u"2"_s});
        QVERIFY(server.isRunning());
        const auto outcome = syncAgainst(server);
        QVERIFY(outcome.value);
        const Items &items = *outcome.value;
        QCOMPARE(items.size(), 6);

        const QString orgPage = webBase + u"/org-001"_s;
        QVERIFY(items[1] == Item(orgPage, Kind::Org, u"org-001"_s, u"Organization"_s, orgPage, false, std::nullopt));
        const auto repo = [](const QString &owner, const QString &name, bool isPrivate,
                             std::optional<QString> pushedAt) {
            const QString page = u"https://github.com/"_s + owner + u'/' + name;
            return Item(page, Kind::Repo, name, owner, page, isPrivate, std::move(pushedAt));
        };
        QVERIFY(items[2] == repo(u"octocat"_s, u"repo-0000"_s, false, u"2024-06-01T12:00:00Z"_s));
        QVERIFY2(items[3] == repo(u"octocat"_s, u"repo-0001"_s, true, std::nullopt), "null pushed_at");
        QVERIFY2(items[4] == repo(u"org-000"_s, u"repo-0002"_s, false, std::nullopt), "missing pushed_at");
        QVERIFY(items[5] == repo(u"octocat"_s, u"repo-0003"_s, false, u"2024-06-01T09:00:00Z"_s));
    }

    // GitHub marks each list answer that left organisations out; the sync
    // gathers them from every page and names those the organisation list knows.
    void singleSignOnGaps_data()
    {
        QTest::addColumn<QStringList>("switches");
        QTest::addColumn<QList<HiddenOrg>>("hidden");
        QTest::addColumn<bool>("unnamed");
        const QString page1 = u"/user/repos?page=1"_s, page3 = u"/user/repos?page=3"_s;
        QTest::newRow("on the organisation list, one of them listed")
            << QStringList{u"--sso"_s, u"/user/orgs"_s, u"9000001,77"_s}
            << QList<HiddenOrg>{{9000001, u"org-001"_s}, {77, {}}} << false;
        QTest::newRow("on two pages, merged in order without repeats")
            << QStringList{u"--sso"_s, page1, u"9000000,9000002"_s, u"--sso"_s, page3, u"9000002,5"_s}
            << QList<HiddenOrg>{{9000000, u"org-000"_s}, {9000002, u"org-002"_s}, {5, {}}} << false;
        QTest::newRow("partial results naming no organisation")
            << QStringList{u"--sso"_s, page1, QString()} << QList<HiddenOrg>{} << true;
        QTest::newRow("named on one page, unnamed on another")
            << QStringList{u"--sso"_s, page1, QString(), u"--sso"_s, page3, u"9000001"_s}
            << QList<HiddenOrg>{{9000001, u"org-001"_s}} << false;
        QTest::newRow("ids that are not numbers are dropped")
            << QStringList{u"--sso"_s, page1, u"x,-4,0,12"_s} << QList<HiddenOrg>{{12, {}}} << false;
    }
    void singleSignOnGaps()
    {
        QFETCH(QStringList, switches);
        QFETCH(QList<HiddenOrg>, hidden);
        QFETCH(bool, unnamed);
        FakeGitHubServer server(QStringList{u"--orgs"_s, u"3"_s, u"--repos"_s, u"250"_s} + switches);
        QVERIFY(server.isRunning());
        const auto outcome = fullSyncAgainst(server);
        QVERIFY2(outcome.value, "sync failed");
        QCOMPARE(outcome.value->items.size(), 253);
        QCOMPARE(outcome.value->gaps.ssoHidden, hidden);
        QCOMPARE(outcome.value->gaps.ssoUnnamed, unnamed);
        QVERIFY(!outcome.value->gaps.capped);
    }

    void orgLoginIsOnePathSegment_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("page");
        QTest::newRow("plain") << u"acme"_s << webBase + u"/acme"_s;
        QTest::newRow("query and fragment stay inside the segment")
            << u"org?x=1#frag"_s << webBase + u"/org%3Fx%3D1%23frag"_s;
        QTest::newRow("space, slash and non-ASCII") << u"a b/ü"_s << webBase + u"/a%20b%2F%C3%BC"_s;
    }
    void orgLoginIsOnePathSegment()
    {
        QFETCH(QString, login);
        QFETCH(QString, page);
        const QString body = u"[{\"id\":7,\"login\":\"%1\"}]"_s.arg(login);
        FakeGitHubServer server({u"--body"_s, u"/user/orgs"_s, body});
        QVERIFY(server.isRunning());
        const auto outcome = syncAgainst(server);
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->at(0).url(), page);
        QCOMPARE(outcome.value->at(0).title(), login);
        const QUrl url(page);
        QVERIFY(!url.hasQuery() && !url.hasFragment());
        QCOMPARE(url.path(QUrl::FullyDecoded), u'/' + login);
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<int>("requests");
        QTest::newRow("401 on page 2 drops orgs and page 1")
            << QStringList{u"--orgs"_s, u"3"_s, u"--repos"_s, u"250"_s, u"--status"_s, u"/user/repos?page=2"_s,
                           u"401"_s}
            << Failure::Unauthorized << 0 << 3;
        QTest::newRow("401 on the organisations")
            << QStringList{u"--status"_s, u"/user/orgs"_s, u"401"_s} << Failure::Unauthorized << 0 << 1;
        QTest::newRow("403 is a status")
            << QStringList{u"--status"_s, u"/user/orgs"_s, u"403"_s} << Failure::Status << 403 << 1;
        QTest::newRow("rate limit: 403 with nothing remaining")
            << QStringList{u"--rate-limit"_s, u"/user/orgs"_s, u"120"_s} << Failure::RateLimited << 403 << 1;
        QTest::newRow("rate limit: 429 with Retry-After")
            << QStringList{u"--retry-after"_s, u"/user/repos"_s, u"60"_s} << Failure::RateLimited << 429 << 2;
        QTest::newRow("secondary rate limit: 403 that says so")
            << QStringList{u"--secondary-limit"_s, u"/user/repos?page=2"_s, u"--repos"_s, u"150"_s}
            << Failure::RateLimited << 403 << 3;
        QTest::newRow("404 is a status")
            << QStringList{u"--status"_s, u"/user/repos"_s, u"404"_s} << Failure::Status << 404 << 2;
        // A 5xx that stays is asked for twice, then fails the sync.
        QTest::newRow("500 on page 1")
            << QStringList{u"--repos"_s, u"150"_s, u"--status"_s, u"/user/repos?page=1"_s, u"500"_s}
            << Failure::Status << 500 << 3;
        QTest::newRow("502 on page 3")
            << QStringList{u"--repos"_s, u"300"_s, u"--status"_s, u"/user/repos?page=3"_s, u"502"_s}
            << Failure::Status << 502 << 5;
        QTest::newRow("304 is a status too")
            << QStringList{u"--status"_s, u"/user/orgs"_s, u"304"_s} << Failure::Status << 304 << 1;
        QTest::newRow("200 with an object body")
            << QStringList{u"--repos"_s, u"5"_s, u"--object-body"_s, u"/user/repos"_s} << Failure::Decode << 0 << 2;
        QTest::newRow("200 with a body that is not JSON")
            << QStringList{u"--body"_s, u"/user/orgs"_s, u"<html>"_s} << Failure::Decode << 0 << 1;
        QTest::newRow("one bad element rejects the page")
            << QStringList{u"--repos"_s, u"5"_s, u"--body"_s, u"/user/repos"_s,
                           uR"([{"name":"a","full_name":"o/a","html_url":"h","private":false,"owner":{"login":"o"}},)"
                           uR"({"name":"b","html_url":"h","private":false,"owner":{"login":"o"}}])"_s}
            << Failure::Decode << 0 << 2;
    }
    void failures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Failure, failure);
        QFETCH(int, httpStatus);
        QFETCH(int, requests);
        FakeGitHubServer server(arguments);
        QVERIFY(server.isRunning());
        seedCache();
        const QByteArray before = cacheBytes();

        const auto outcome = syncAgainst(server);
        QVERIFY(!outcome.value);
        switch (failure) {
        case Failure::Unauthorized: {
            const auto e = outcome.errorAs<GHError>();
            QVERIFY(e);
            QCOMPARE(e->errorCase(), GHError::Case::Unauthorized);
            break;
        }
        case Failure::Status: {
            const auto e = outcome.errorAs<GHError>();
            QVERIFY(e);
            QCOMPARE(e->errorCase(), GHError::Case::Status);
            QCOMPARE(e->httpStatus(), httpStatus);
            break;
        }
        case Failure::RateLimited: {
            const auto e = outcome.errorAs<GHError>();
            QVERIFY(e);
            QCOMPARE(e->errorCase(), GHError::Case::RateLimited);
            QCOMPARE(e->httpStatus(), httpStatus);
            QVERIFY(e->wait() >= std::chrono::seconds(55) && e->wait() <= std::chrono::seconds(121));
            break;
        }
        case Failure::Decode: QVERIFY(outcome.errorAs<DecodeError>()); break;
        case Failure::Transport: QVERIFY(outcome.errorAs<TransportError>()); break;
        }
        QCOMPARE(server.requests().size(), requests);
        QCOMPARE(cacheBytes(), before);
    }

    void headersAndPaths()
    {
        FakeGitHubServer server({u"--orgs"_s, u"1"_s, u"--repos"_s, u"250"_s});
        QVERIFY(server.isRunning());
        QVERIFY(syncAgainst(server).value);

        const QList<QJsonObject> requests = server.requests();
        QCOMPARE(requests.size(), 5);
        QCOMPARE(requests[3].value("path"_L1).toString(),
                 u"/user/repos?per_page=100&page=3&affiliation=owner,collaborator,organization_member"
                 "&sort=pushed&direction=desc"_s);
        QCOMPARE(requests[4].value("path"_L1).toString(), u"/user"_s);
        QSet<int> clientPorts;
        for (const QJsonObject &request : requests) {
            QCOMPARE(request.value("method"_L1).toString(), u"GET"_s);
            const QJsonObject auth = request.value("authorization"_L1).toObject();
            QCOMPARE(auth.value("scheme"_L1).toString(), u"Bearer"_s);
            QVERIFY2(auth.value("token_sha256"_L1).toString() == FakeGitHubServer::tokenHash(testToken),
                     "the token sent differs from the stored one");
            const QStringList names = headerNames(request);
            const qsizetype authorization = names.indexOf(u"authorization"_s);
            const qsizetype accept = names.indexOf(u"accept"_s);
            const qsizetype version = names.indexOf(u"x-github-api-version"_s);
            QVERIFY(authorization >= 0);
            QVERIFY2(authorization < accept && accept < version, qPrintable(names.join(u", "_s)));
            QCOMPARE(headerValue(request, u"Accept"), u"application/vnd.github+json"_s);
            QCOMPARE(headerValue(request, u"X-GitHub-Api-Version"), u"2022-11-28"_s);
            QCOMPARE(headerValue(request, u"User-Agent"), u"Velkarin/"_s + QString::fromUtf8(build::version));
            clientPorts.insert(request.value("client_port"_L1).toInt());
        }
        // One connection carries the whole sync.
        QCOMPARE(clientPorts.size(), 1);
    }

    void noTokenSendsNothing()
    {
        QCOMPARE(Keychain::clear(), Keychain::ClearOutcome::Cleared);
        FakeGitHubServer server({u"--repos"_s, u"3"_s});
        QVERIFY(server.isRunning());
        seedCache();
        const QByteArray before = cacheBytes();

        const auto outcome = syncAgainst(server);
        const auto e = outcome.errorAs<GHError>();
        QVERIFY(e);
        QCOMPARE(e->errorCase(), GHError::Case::NoToken);
        QVERIFY(server.requests().isEmpty());
        QCOMPARE(cacheBytes(), before);
    }

    void tokenWithAControlCharacterIsNeverSent_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("CR LF and a header of its own") << u"abc\r\nX-Injected: yes"_s;
        QTest::newRow("a line feed alone") << u"ghp_ab\ncd"_s;
        QTest::newRow("DEL") << u"ghp_ab\x7f" u"cd"_s;
    }

    void tokenWithAControlCharacterIsNeverSent()
    {
        // Stored by another tool, or by an older version: the prompt would refuse it.
        QFETCH(QString, stored);
        QCOMPARE(Keychain::set(stored), Keychain::StoreOutcome::Stored);
        FakeGitHubServer server({u"--repos"_s, u"3"_s});
        QVERIFY(server.isRunning());
        const auto e = syncAgainst(server).errorAs<GHError>();
        QVERIFY(e);
        QCOMPARE(e->errorCase(), GHError::Case::Unauthorized); // the user is asked for a new one
        QVERIFY(server.requests().isEmpty());
    }

    void emptyTokenIsATokenAndIsSent()
    {
        QCOMPARE(Keychain::set(QString()), Keychain::StoreOutcome::Stored);
        FakeGitHubServer server({u"--repos"_s, u"3"_s});
        QVERIFY(server.isRunning());
        const auto outcome = syncAgainst(server);
        QVERIFY(outcome.value);
        const QList<QJsonObject> requests = server.requests();
        QCOMPARE(requests.size(), 3);
        for (const QJsonObject &request : requests) {
            const QJsonObject auth = request.value("authorization"_L1).toObject();
            QCOMPARE(auth.value("scheme"_L1).toString(), u"Bearer"_s);
            QCOMPARE(auth.value("token_sha256"_L1).toString(), FakeGitHubServer::tokenHash(u""_s));
        }
    }

    void redirectToAnotherOriginNotFollowed_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("another host name") << u"localhost"_s;
        QTest::newRow("same address, another port") << u"127.0.0.1"_s;
    }
    void redirectToAnotherOriginNotFollowed()
    {
        QFETCH(QString, host);
        FakeGitHubServer elsewhere({u"--orgs"_s, u"2"_s});
        QVERIFY(elsewhere.isRunning());
        FakeGitHubServer server({u"--redirect"_s, u"/user/orgs"_s,
                                 u"http://%1:%2/user/orgs?per_page=100"_s.arg(host).arg(elsewhere.port())});
        QVERIFY(server.isRunning());
        seedCache();
        const QByteArray before = cacheBytes();

        const auto outcome = syncAgainst(server);
        const auto e = outcome.errorAs<TransportError>();
        QVERIFY(e);
        QCOMPARE(e->code(), QNetworkReply::InsecureRedirectError);
        QCOMPARE(server.requests().size(), 1);
        QVERIFY2(elsewhere.requests().isEmpty(), "the request reached the other origin");
        QCOMPARE(cacheBytes(), before);
    }

    void redirectWithinTheOriginFollowed()
    {
        FakeGitHubServer server({u"--orgs"_s, u"2"_s, u"--repos"_s, u"1"_s, u"--redirect"_s, u"/user/orgs"_s,
                                 u"/moved/user/orgs?per_page=100"_s});
        QVERIFY(server.isRunning());
        const auto outcome = syncAgainst(server);
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->size(), 3);
        const QList<QJsonObject> requests = server.requests();
        QCOMPARE(requests.size(), 4);
        QCOMPARE(requests[1].value("path"_L1).toString(), u"/moved/user/orgs?per_page=100"_s);
        QVERIFY(requests[1].value("authorization"_L1).toObject().value("token_sha256"_L1).toString()
                == FakeGitHubServer::tokenHash(testToken));
    }

    void redirectLoopEnds()
    {
        FakeGitHubServer server({u"--redirect"_s, u"/user/orgs"_s, u"/user/orgs?per_page=100"_s});
        QVERIFY(server.isRunning());
        const auto e = syncAgainst(server).errorAs<TransportError>();
        QVERIFY(e);
        QCOMPARE(e->code(), QNetworkReply::TooManyRedirectsError);
        QCOMPARE(server.requests().size(), 6);
    }

    void timeOut_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("requests");
        QTest::newRow("server never answers") << QStringList{u"--hang"_s, u"/user/orgs"_s} << 1;
        QTest::newRow("a page that never ends meets the page's bound")
            << QStringList{u"--repos"_s, u"50"_s, u"--drip"_s, u"/user/repos"_s, u"20"_s} << 2;
    }
    void timeOut()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, requests);
        FakeGitHubServer server(arguments);
        QVERIFY(server.isRunning());
        seedCache();
        const QByteArray before = cacheBytes();

        const auto outcome = syncAgainst(server, GitHubClient::Timeouts{.idle = 1500ms, .page = 4s});
        const auto e = outcome.errorAs<TransportError>();
        QVERIFY(e);
        QVERIFY(e->timedOut());
        QCOMPARE(server.requests().size(), requests);
        QCOMPARE(cacheBytes(), before);
    }

    // A quiet sync costs only 304s; after a push, only the pages that changed
    // come again, and the catalogue is what a full download gives.
    void conditionalRequests_data()
    {
        QTest::addColumn<int>("pushed"); // -1: nothing changes
        QTest::addColumn<int>("notModified");
        QTest::newRow("nothing changed") << -1 << 4;
        QTest::newRow("repository 180 pushed: pages 1 and 2 shift") << 180 << 2;
        QTest::newRow("repository 5 pushed: only page 1 changes") << 5 << 3;
    }
    void conditionalRequests()
    {
        QFETCH(int, pushed);
        QFETCH(int, notModified);
        QFile::remove(Cache::filePath());
        PageValidators::remove();
        QTemporaryDir dir;
        const QString push = dir.filePath(u"push"_s);
        QStringList arguments{u"--orgs"_s, u"2"_s, u"--repos"_s, u"250"_s, u"--etags"_s};
        if (pushed >= 0)
            arguments << u"--until"_s << push << u"--pushed-later"_s << QString::number(pushed);
        FakeGitHubServer server(arguments);
        QVERIFY(server.isRunning());

        const auto first = fullSyncAgainst(server);
        QVERIFY(first.value);
        QCOMPARE(first.value->traffic.requests, 5);
        QCOMPARE(first.value->traffic.notModified, 0);
        QFile(push).open(QIODevice::WriteOnly);

        const auto second = fullSyncAgainst(server);
        QVERIFY(second.value);
        QCOMPARE(second.value->traffic.requests, 5);
        QCOMPARE(second.value->traffic.notModified, notModified);
        // Nothing came in full but the identity, which is never conditional (under 1 KB).
        if (pushed < 0)
            QVERIFY2(second.value->traffic.bodyBytes < 1024, qPrintable(QString::number(second.value->traffic.bodyBytes)));
        // Each list request after the first sync named the ETag it had; the
        // identity is always asked for in full.
        for (const QJsonObject &request : server.requests().mid(5)) {
            bool named = false;
            for (const QJsonValue &header : request.value("headers"_L1).toArray())
                named |= header.toArray().at(0).toString().compare(u"If-None-Match"_s, Qt::CaseInsensitive) == 0;
            QCOMPARE(named, request.value("path"_L1).toString() != u"/user"_s);
        }
        QCOMPARE(Cache::load(), second.value->items);

        // The same server state downloaded whole gives the same catalogue.
        PageValidators::remove();
        const auto whole = fullSyncAgainst(server);
        QVERIFY(whole.value);
        QCOMPARE(whole.value->traffic.notModified, 0);
        QCOMPARE(second.value->items, whole.value->items);
        if (pushed >= 0)
            QCOMPARE(second.value->items.at(2).title(), u"repo-%1"_s.arg(pushed, 4, 10, QChar(u'0')));
    }

    // ETags saved with another catalogue are never sent: a 304 would then
    // stand for pages we do not have.
    void validatorsOfAnotherCatalogueAreNotUsed()
    {
        FakeGitHubServer server({u"--orgs"_s, u"1"_s, u"--repos"_s, u"30"_s, u"--etags"_s});
        QVERIFY(server.isRunning());
        QVERIFY(fullSyncAgainst(server).value);
        seedCache(); // another program's catalogue, or one from a failed write
        const auto again = fullSyncAgainst(server);
        QVERIFY(again.value);
        QCOMPARE(again.value->traffic.notModified, 0);
        QCOMPARE(again.value->items.size(), 31);
    }

    // Whatever a second sync takes from 304s, its items and notes are those a
    // full download of the same server state gives.
    void notModifiedGivesWhatAFullDownloadGives_data()
    {
        QTest::addColumn<QStringList>("switches");
        QTest::addColumn<QString>("secondWebBase");
        QTest::addColumn<int>("notModified");
        QTest::addColumn<QString>("token");
        // Between the two syncs, on the running server: "star N", "unstar N", "archived-every N".
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("starred");
        const QString page1 = u"/user/repos?page=1"_s, page2 = u"/user/repos?page=2"_s;
        QTest::newRow("nothing changed") << QStringList{} << webBase << 4 << testToken << QString() << false;
        // A page that came with a single-sign-on note is asked for in full (its
        // ETag would not change with the note); the others still answer 304.
        QTest::newRow("single sign-on on the organisations: the hidden ones keep their names")
            << QStringList{u"--sso"_s, u"/user/orgs"_s, u"9000001,77"_s} << webBase << 3 << testToken
            << QString() << false;
        QTest::newRow("single sign-on on the organisations, 304s without the header")
            << QStringList{u"--sso"_s, u"/user/orgs"_s, u"9000002"_s, u"--bare-304"_s} << webBase << 3 << testToken
            << QString() << false;
        QTest::newRow("single sign-on on page 2, 304s without the header")
            << QStringList{u"--sso"_s, page2, u"9000000,5"_s, u"--bare-304"_s} << webBase << 3 << testToken
            << QString() << false;
        QTest::newRow("partial results naming none, 304s without the header")
            << QStringList{u"--sso"_s, page1, QString(), u"--bare-304"_s} << webBase << 3 << testToken
            << QString() << false;
        QTest::newRow("another web base: every page again, organisations under the new one")
            << QStringList{} << u"https://ghe.example"_s << 0 << testToken << QString() << false;
        QTest::newRow("another web base, single sign-on on the organisations")
            << QStringList{u"--sso"_s, u"/user/orgs"_s, u"9000001"_s} << u"https://ghe.example"_s << 0 << testToken
            << QString() << false;
        // A refused page is asked for in full each time and keeps no place in the saved pages.
        QTest::newRow("an organisation refuses page 2")
            << QStringList{u"--refuse"_s, page2, u"classic"_s, u"acme"_s} << webBase << 3 << testToken
            << QString() << false;
        QTest::newRow("a fine-grained token's organisations come from the repositories")
            << QStringList{u"--no-orgs-listed"_s} << webBase << 4 << fineGrainedToken << QString() << false;
        QTest::newRow("the same, page 2 refused")
            << QStringList{u"--no-orgs-listed"_s, u"--refuse"_s, page2, u"pending"_s, u"acme"_s} << webBase << 3
            << fineGrainedToken << QString() << false;
        // Each item's archived and fork marks change its page's ETag.
        QTest::newRow("a repository archived since: its page again")
            << QStringList{} << webBase << 3 << testToken << u"archived-every 200"_s << false;
        QTest::newRow("marks on the wire, nothing changed")
            << QStringList{u"--archived-every"_s, u"3"_s, u"--forks-every"_s, u"4"_s} << webBase << 4 << testToken
            << QString() << false;
        // Starred pages (three of them for 250 stars), oldest star first.
        QTest::newRow("starred, nothing changed")
            << QStringList{u"--stars"_s, u"250"_s} << webBase << 4 + 3 << testToken << QString() << true;
        QTest::newRow("starred, one new star: only the last page again")
            << QStringList{u"--stars"_s, u"250"_s} << webBase << 4 + 2 << testToken << u"star 250"_s << true;
        QTest::newRow("starred, one in the middle unstarred: the pages from it on again")
            << QStringList{u"--stars"_s, u"250"_s} << webBase << 4 + 1 << testToken << u"unstar 120"_s << true;
        // Repositories 19, 39, ... 239 archived: every page of the user's own, and
        // the starred page holding star 190 (repository 19); the organisations
        // and the other two starred pages stay.
        QTest::newRow("starred, one of the user's own starred repositories archived: its starred page again")
            << QStringList{u"--stars"_s, u"250"_s} << webBase << 1 + 2 << testToken << u"archived-every 20"_s
            << true;
        QTest::newRow("starred, another web base: every page again")
            << QStringList{u"--stars"_s, u"250"_s} << u"https://ghe.example"_s << 0 << testToken << QString()
            << true;
        QTest::newRow("starred, a refused starred page")
            << QStringList{u"--stars"_s, u"250"_s, u"--refuse"_s, u"/user/starred?page=2"_s, u"sso"_s, u"acme"_s}
            << webBase << 4 + 2 << testToken << QString() << true;
    }
    void notModifiedGivesWhatAFullDownloadGives()
    {
        QFETCH(QStringList, switches);
        QFETCH(QString, secondWebBase);
        QFETCH(int, notModified);
        QFETCH(QString, token);
        QFETCH(QString, change);
        QFETCH(bool, starred);
        QCOMPARE(Keychain::set(token), Keychain::StoreOutcome::Stored);
        const SyncTarget target = starred ? withStarred() : SyncTarget::legacy();
        forgetSaved(withStarred());
        FakeGitHubServer server(QStringList{u"--orgs"_s, u"3"_s, u"--repos"_s, u"250"_s, u"--etags"_s} + switches);
        QVERIFY(server.isRunning());
        const auto syncWith = [&server, &target](const QString &base) {
            GitHubClient client(GitHubEndpoints(server.baseUrl(), base));
            return runTask(client.sync(target));
        };
        QVERIFY(syncWith(webBase).value);
        if (!change.isEmpty()) {
            const QStringList words = change.split(u' ');
            const int n = words.at(1).toInt();
            QVERIFY(words[0] == "star"_L1 ? server.star(n)
                    : words[0] == "unstar"_L1 ? server.unstar(n)
                                              : server.setArchivedEvery(n));
        }

        const auto second = syncWith(secondWebBase);
        QVERIFY(second.value);

        forgetSaved(target);
        const auto whole = syncWith(secondWebBase);
        QVERIFY(whole.value);
        QCOMPARE(whole.value->traffic.notModified, 0);
        QCOMPARE(second.value->items, whole.value->items);
        QCOMPARE(second.value->starred.has_value(), starred);
        QCOMPARE(second.value->starred, whole.value->starred);
        QCOMPARE(second.value->gaps.ssoHidden, whole.value->gaps.ssoHidden);
        QCOMPARE(second.value->gaps.ssoUnnamed, whole.value->gaps.ssoUnnamed);
        QCOMPARE(second.value->gaps.capped, whole.value->gaps.capped);
        QCOMPARE(second.value->gaps.refusals, whole.value->gaps.refusals);
        QVERIFY(whole.value->items.first().url().startsWith(secondWebBase + u'/'));
        QCOMPARE(second.value->traffic.notModified, notModified);
    }

    // Starred repositories come after the account's own pages, marked, into a
    // file of their own: the catalogue file stays the account's own list, as
    // a version without stars reads it.
    void starredKeepToTheirOwnFile_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QStringList>("switches");
        QTest::newRow("classic token") << testToken << QStringList{};
        // The organisations then come from the own repositories' owners, never
        // from the starred ones' (guild-N).
        QTest::newRow("fine-grained token, no organisations listed")
            << fineGrainedToken << QStringList{u"--no-orgs-listed"_s};
    }
    void starredKeepToTheirOwnFile()
    {
        QFETCH(QString, token);
        QFETCH(QStringList, switches);
        QCOMPARE(Keychain::set(token), Keychain::StoreOutcome::Stored);
        const SyncTarget target = withStarred();
        forgetSaved(target);
        FakeGitHubServer server(
            QStringList{u"--orgs"_s, u"2"_s, u"--repos"_s, u"150"_s, u"--stars"_s, u"120"_s, u"--etags"_s} + switches);
        QVERIFY(server.isRunning());
        GitHubClient client(GitHubEndpoints(server.baseUrl(), webBase));
        const auto outcome = runTask(client.sync(target));
        QVERIFY(outcome.value);

        QStringList paths = expectedPaths(2);
        paths.insert(paths.size() - 1, GitHubClient::starredPagePath(1));
        paths.insert(paths.size() - 1, GitHubClient::starredPagePath(2));
        QCOMPARE(server.requestPaths(), paths);

        const Items &items = outcome.value->items;
        QCOMPARE(items.size(), 2 + 150);
        QCOMPARE(items[0].title(), u"org-000"_s);
        QCOMPARE(items[1].title(), u"org-001"_s);
        QVERIFY(std::none_of(items.cbegin(), items.cend(), [](const Item &item) { return item.isStarred(); }));
        QCOMPARE(Cache::load(target.cachePath), items);

        QVERIFY(outcome.value->starred);
        const Items &starred = *outcome.value->starred;
        QCOMPARE(starred.size(), 120);
        QVERIFY(std::all_of(starred.cbegin(), starred.cend(), [](const Item &item) { return item.isStarred(); }));
        // Oldest star first; star 0 is the account's own repository 0, the same
        // item as in its own list but for the mark.
        QCOMPARE(starred[0].withMarks({}), items[2]);
        QCOMPARE(starred[1].url(), u"https://github.com/dev-01/star-0001"_s);
        QCOMPARE(starred[5].subtitle(), u"guild-1"_s);
        QCOMPARE(starred[119].title(), u"star-0119"_s);
        QCOMPARE(Cache::load(target.starredCachePath), starred);
        QVERIFY(QFile::exists(target.starredValidatorsPath));
        QVERIFY(QFile::exists(target.validatorsPath));
    }

    // Without the setting nothing is asked for, and a starred file from when
    // it was on is left as it was.
    void starredNotWantedAsksAndTouchesNothing()
    {
        const SyncTarget files = withStarred();
        forgetSaved(files);
        const Item earlier(u"https://github.com/x/y"_s, Kind::Repo, u"y"_s, u"x"_s, u"https://github.com/x/y"_s,
                           false, std::nullopt, Item::Mark::Starred);
        QCOMPARE(Cache::save(files.starredCachePath, {earlier}), Cache::SaveOutcome::Saved);
        const QByteArray before = fileBytes(files.starredCachePath);
        FakeGitHubServer server({u"--repos"_s, u"30"_s, u"--stars"_s, u"40"_s, u"--etags"_s});
        QVERIFY(server.isRunning());

        const auto outcome = fullSyncAgainst(server);
        QVERIFY(outcome.value);
        QVERIFY(!outcome.value->starred);
        QCOMPARE(server.requestPaths(), expectedPaths(1));
        QCOMPARE(outcome.value->items.size(), 30);
        QCOMPARE(fileBytes(files.starredCachePath), before);
        QVERIFY(!QFile::exists(files.starredValidatorsPath));
    }

    // A starred page fails the sync as any page does: nothing is returned or stored.
    void starredPageFailureFailsTheSync_data()
    {
        QTest::addColumn<QStringList>("fault");
        QTest::addColumn<int>("requests");
        QTest::newRow("401 on starred page 2")
            << QStringList{u"--status"_s, u"/user/starred?page=2"_s, u"401"_s} << 5;
        QTest::newRow("500 stays on starred page 1: asked twice")
            << QStringList{u"--status"_s, u"/user/starred?page=1"_s, u"500"_s} << 5;
        QTest::newRow("a body that is not the records")
            << QStringList{u"--object-body"_s, u"/user/starred"_s} << 4;
    }
    void starredPageFailureFailsTheSync()
    {
        QFETCH(QStringList, fault);
        QFETCH(int, requests);
        const SyncTarget target = withStarred();
        forgetSaved(target);
        seedCache();
        const QByteArray before = cacheBytes();
        FakeGitHubServer server(QStringList{u"--orgs"_s, u"2"_s, u"--repos"_s, u"150"_s, u"--stars"_s, u"120"_s}
                                + fault);
        QVERIFY(server.isRunning());
        GitHubClient client(GitHubEndpoints(server.baseUrl(), webBase));
        const auto outcome = runTask(client.sync(target));
        QVERIFY(!outcome.value);
        QVERIFY(outcome.error);
        QCOMPARE(server.requests().size(), requests);
        QCOMPARE(cacheBytes(), before);
        QVERIFY(!QFile::exists(target.starredCachePath));
        QVERIFY(!QFile::exists(target.starredValidatorsPath));
    }

    // GitHub's archived and fork flags become the items' marks, and stay
    // theirs when the pages come back 304 from the saved files.
    void marksSurviveANotModifiedRoundTrip()
    {
        const SyncTarget target = withStarred();
        forgetSaved(target);
        FakeGitHubServer server({u"--repos"_s, u"150"_s, u"--stars"_s, u"120"_s, u"--archived-every"_s, u"3"_s,
                                 u"--forks-every"_s, u"4"_s, u"--etags"_s});
        QVERIFY(server.isRunning());
        GitHubClient client(GitHubEndpoints(server.baseUrl(), webBase));
        const auto first = runTask(client.sync(target));
        QVERIFY(first.value);
        const auto second = runTask(client.sync(target));
        QVERIFY(second.value);
        QCOMPARE(second.value->traffic.notModified, 1 + 2 + 2);

        // The user's repositories 3, 6, 9, ... are archived and 4, 8, 12, ...
        // forks (counting from 1); of the starred others', 7, 27, ... archived and 12, 37, ... forks.
        const auto ownMarks = [](int i) {
            Item::Marks marks;
            marks.setFlag(Item::Mark::Archived, i % 3 == 2);
            marks.setFlag(Item::Mark::Fork, i % 4 == 3);
            return marks;
        };
        for (const SyncResult *result : {&*first.value, &*second.value}) {
            QCOMPARE(result->items.size(), 150);
            for (int i = 0; i < 150; ++i)
                QCOMPARE(result->items[i].marks(), ownMarks(i));
            QVERIFY(result->starred);
            QCOMPARE(result->starred->size(), 120);
            for (int j = 0; j < 120; ++j) {
                Item::Marks marks = j % 10 == 0 ? ownMarks(j / 10) : Item::Marks();
                if (j % 10 != 0) {
                    marks.setFlag(Item::Mark::Archived, j % 20 == 7);
                    marks.setFlag(Item::Mark::Fork, j % 25 == 12);
                }
                QCOMPARE(result->starred->at(j).marks(), marks | Item::Mark::Starred);
            }
        }
        QCOMPARE(second.value->items, first.value->items);
        QCOMPARE(second.value->starred, first.value->starred);
        QCOMPARE(Cache::load(target.cachePath), first.value->items);
        QCOMPARE(Cache::load(target.starredCachePath), *first.value->starred);
    }

    // Pages saved by a version that built items without marks would come back
    // 304 as those plain items: they are fetched in full once.
    void pagesSavedBeforeMarksAreFetchedAgain()
    {
        forgetSaved(withStarred());
        FakeGitHubServer server({u"--repos"_s, u"150"_s, u"--archived-every"_s, u"3"_s, u"--etags"_s});
        QVERIFY(server.isRunning());
        GitHubClient client(GitHubEndpoints(server.baseUrl(), webBase));
        const auto first = runTask(client.sync());
        QVERIFY(first.value);

        // What that version kept: the same pages, the items without marks, its derivation.
        const PageValidators::Binding binding{server.baseUrl(), webBase, GitHubClient::itemDerivation};
        const QList<PageValidators::Page> pages = PageValidators::load(first.value->items, binding);
        QCOMPARE(pages.size(), 3);
        Items plain;
        for (const Item &item : first.value->items)
            plain << item.withMarks({});
        QCOMPARE(Cache::save(plain), Cache::SaveOutcome::Saved);
        PageValidators::save(pages, plain, {server.baseUrl(), webBase, 1});

        const auto second = runTask(client.sync());
        QVERIFY(second.value);
        QCOMPARE(second.value->traffic.notModified, 0);
        QCOMPARE(second.value->items, first.value->items);
        QCOMPARE(std::count_if(second.value->items.cbegin(), second.value->items.cend(),
                               [](const Item &item) { return item.isArchived(); }),
                 50);
    }

    // A page that came without an ETag is asked for in full next time; the
    // other pages keep theirs.
    void pageWithoutAnETagIsAskedForUnconditionally()
    {
        PageValidators::remove();
        const QString page2 = GitHubClient::repoPagePath(2);
        FakeGitHubServer server({u"--orgs"_s, u"2"_s, u"--repos"_s, u"250"_s, u"--etags"_s, u"--no-etag"_s,
                                 u"/user/repos?page=2"_s});
        QVERIFY(server.isRunning());
        QVERIFY(fullSyncAgainst(server).value);

        const auto second = fullSyncAgainst(server);
        QVERIFY(second.value);
        QCOMPARE(second.value->traffic.notModified, 3);
        const QList<QJsonObject> requests = server.requests().mid(5);
        QCOMPARE(requests.size(), 5);
        for (const QJsonObject &request : requests) {
            const bool conditional = !headerValue(request, u"If-None-Match").isEmpty();
            const QString path = request.value("path"_L1).toString();
            QCOMPARE(conditional, path != page2 && path != u"/user"_s);
        }

        // The third sync still has the ETags of the others.
        const auto third = fullSyncAgainst(server);
        QVERIFY(third.value);
        QCOMPARE(third.value->traffic.notModified, 3);
        QCOMPARE(third.value->items, second.value->items);
        QCOMPARE(third.value->items.size(), 252);
    }

    // Whose token it is, as GitHub answers each kind of token: the same from a
    // sync and from a pasted token not yet stored.
    void identity_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QStringList>("switches");
        QTest::addColumn<TokenKind>("kind");
        QTest::addColumn<QDateTime>("expiresAt"); // invalid: none
        const QDateTime christmasEve(QDate(2026, 12, 24), QTime(10, 0), QTimeZone::utc());
        const QString classic = u"ghp_16C7e42F292c6912E7710c838347Ae178B4a"_s;
        const QString bare = u"0123456789abcdef0123456789abcdef01234567"_s;
        QTest::newRow("classic: scopes, no expiry")
            << classic << QStringList{u"--token-kind"_s, u"classic"_s} << TokenKind::Classic << QDateTime();
        QTest::newRow("fine-grained: no scopes, an expiry")
            << fineGrainedToken
            << QStringList{u"--token-kind"_s, u"fine-grained"_s, u"--expires"_s, u"2026-12-24 10:00:00 UTC"_s}
            << TokenKind::FineGrained << christmasEve;
        QTest::newRow("an expiry with an offset")
            << fineGrainedToken << QStringList{u"--expires"_s, u"2026-12-24 11:00:00 +0100"_s}
            << TokenKind::FineGrained << christmasEve;
        QTest::newRow("the GitHub CLI's OAuth token") << u"gho_16C7e42F292c6912E7710c838347Ae178B4a"_s
                                                      << QStringList{u"--token-kind"_s, u"classic"_s}
                                                      << TokenKind::OAuth << QDateTime();
        QTest::newRow("no known prefix, answered with scopes: classic")
            << bare << QStringList{u"--token-kind"_s, u"classic"_s} << TokenKind::Classic << QDateTime();
        QTest::newRow("no known prefix, no scopes: unknown")
            << bare << QStringList{u"--token-kind"_s, u"fine-grained"_s} << TokenKind::Unknown << QDateTime();
        QTest::newRow("an expiry not in GitHub's form is none")
            << classic << QStringList{u"--expires"_s, u"next Tuesday"_s} << TokenKind::Classic << QDateTime();
    }
    void identity()
    {
        QFETCH(QString, token);
        QFETCH(QStringList, switches);
        QFETCH(TokenKind, kind);
        QFETCH(QDateTime, expiresAt);
        QCOMPARE(Keychain::set(token), Keychain::StoreOutcome::Stored);
        FakeGitHubServer server(QStringList{u"--login"_s, u"mona"_s, u"--repos"_s, u"1"_s} + switches);
        QVERIFY(server.isRunning());
        GitHubClient client(GitHubEndpoints(server.baseUrl(), webBase));
        const TokenIdentity expected{u"mona"_s, kind,
                                     expiresAt.isValid() ? std::optional(expiresAt) : std::nullopt};

        const auto synced = runTask(client.sync());
        QVERIFY(synced.value);
        QCOMPARE(synced.value->identity.login, expected.login);
        QCOMPARE(synced.value->identity.kind, expected.kind);
        QCOMPARE(synced.value->identity.expiresAt, expected.expiresAt);

        const qsizetype before = server.requests().size();
        const auto checked = runTask(client.identify(SecretBytes(token.toUtf8())));
        QVERIFY(checked.value);
        QVERIFY(*checked.value == expected);
        QCOMPARE(server.requestPaths().mid(before), QStringList{u"/user"_s});
        QVERIFY2(server.requests().last().value("authorization"_L1).toObject().value("token_sha256"_L1).toString()
                     == FakeGitHubServer::tokenHash(token),
                 "identify sent another token");
    }

    // GitHub answers an expired token "Bad credentials" like any other; its
    // own expiry date tells the user which it is.
    void expiredTokenIsNotCalledInvalid_data()
    {
        QTest::addColumn<QStringList>("switches");
        QTest::addColumn<QDateTime>("expiredAt"); // invalid: refused, not expired
        QTest::newRow("expiry passed") << QStringList{u"--expires"_s, u"2020-01-02 03:04:05 UTC"_s}
                                       << QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
        QTest::newRow("expiry ahead: refused for another reason")
            << QStringList{u"--expires"_s, u"2099-01-01 00:00:00 UTC"_s} << QDateTime();
        QTest::newRow("no expiry") << QStringList{} << QDateTime();
    }
    void expiredTokenIsNotCalledInvalid()
    {
        QFETCH(QStringList, switches);
        QFETCH(QDateTime, expiredAt);
        FakeGitHubServer server(QStringList{u"--status"_s, u"/user/orgs"_s, u"401"_s} + switches);
        QVERIFY(server.isRunning());
        seedCache();
        const QByteArray before = cacheBytes();

        const auto outcome = syncAgainst(server);
        const auto e = outcome.errorAs<GHError>();
        QVERIFY(e);
        QCOMPARE(e->errorCase(), GHError::Case::Unauthorized);
        QCOMPARE(e->expiredAt().value_or(QDateTime()), expiredAt);
        const SyncFailure failure = SyncFailure::from(outcome.error);
        QCOMPARE(failure.kind(), SyncFailure::Kind::Unauthorized);
        QCOMPARE(failure.expired(), expiredAt.isValid());
        QCOMPARE(failure.reason().contains(u"expired"_s), expiredAt.isValid());
        QCOMPARE(failure.reason().contains(u"refused"_s), !expiredAt.isValid());
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(cacheBytes(), before);
    }

    // An organisation that refuses the token costs its page, not the sync:
    // the note names it and links to the one step that lets the token in.
    void refusalIsANoteNotAFailure_data()
    {
        QTest::addColumn<QStringList>("switches");
        QTest::addColumn<OrgRefusal::Kind>("kind");
        QTest::addColumn<QString>("org");
        QTest::addColumn<QString>("permission");
        QTest::addColumn<QString>("fix");
        QTest::addColumn<int>("items");
        const QString page1 = u"/user/repos?page=1"_s, page2 = u"/user/repos?page=2"_s;
        const QString tokens = webBase + u"/settings/personal-access-tokens"_s;
        QTest::newRow("classic tokens forbidden, page 2")
            << QStringList{u"--refuse"_s, page2, u"classic"_s, u"acme"_s} << OrgRefusal::Kind::ClassicForbidden
            << u"acme"_s << QString() << tokens + u"/new"_s << 2 + 100 + 50;
        QTest::newRow("approval pending, page 2")
            << QStringList{u"--refuse"_s, page2, u"pending"_s, u"acme"_s} << OrgRefusal::Kind::PendingApproval
            << u"acme"_s << QString() << tokens << 2 + 100 + 50;
        // GitHub names the permission, not the organisation.
        QTest::newRow("a permission missing, the organisations")
            << QStringList{u"--refuse"_s, u"/user/orgs"_s, u"permission"_s, u"acme"_s}
            << OrgRefusal::Kind::MissingPermission << QString() << u"Metadata: read"_s << tokens << 250;
        QTest::newRow("single sign-on, page 1: its link on our host")
            << QStringList{u"--refuse"_s, page1, u"sso"_s, u"acme"_s, u"--html-url-base"_s, webBase}
            << OrgRefusal::Kind::SingleSignOn << u"acme"_s << QString()
            << webBase + u"/orgs/acme/sso?authorization_request=A4BCDE6FGHIJ2KLMNOPQRSTUV"_s << 2 + 150;
        QTest::newRow("single sign-on, a link to another host is not followed")
            << QStringList{u"--refuse"_s, page1, u"sso"_s, u"acme"_s} << OrgRefusal::Kind::SingleSignOn << u"acme"_s
            << QString() << webBase + u"/settings/tokens"_s << 2 + 150;
    }
    void refusalIsANoteNotAFailure()
    {
        QFETCH(QStringList, switches);
        QFETCH(OrgRefusal::Kind, kind);
        QFETCH(QString, org);
        QFETCH(QString, permission);
        QFETCH(QString, fix);
        QFETCH(int, items);
        FakeGitHubServer server(QStringList{u"--orgs"_s, u"2"_s, u"--repos"_s, u"250"_s} + switches);
        QVERIFY(server.isRunning());

        const auto outcome = fullSyncAgainst(server);
        QVERIFY2(outcome.value, "the refusal failed the sync");
        const QList<OrgRefusal> refusals = outcome.value->gaps.refusals;
        QCOMPARE(refusals.size(), 1);
        QCOMPARE(refusals[0].kind, kind);
        QCOMPARE(refusals[0].org, org);
        QCOMPARE(refusals[0].permission, permission);
        QCOMPARE(refusals[0].fix.toString(), fix);
        QCOMPARE(outcome.value->items.size(), items);
        QCOMPARE(Cache::load(), outcome.value->items);
    }

    // A fine-grained token without organisation permissions lists no
    // organisations; its repositories still name those they belong to.
    void organisationsFromRepositoryOwners_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QStringList>("switches");
        QTest::addColumn<QStringList>("orgs");
        const QStringList byFirstRepository{u"org-002"_s, u"org-001"_s, u"org-000"_s, u"org-003"_s};
        const QStringList listed{u"org-000"_s, u"org-001"_s, u"org-002"_s, u"org-003"_s};
        QTest::newRow("fine-grained, none listed: the owners, by first repository")
            << fineGrainedToken << QStringList{u"--no-orgs-listed"_s} << byFirstRepository;
        QTest::newRow("fine-grained, the organisations refused: the owners")
            << fineGrainedToken << QStringList{u"--refuse"_s, u"/user/orgs"_s, u"permission"_s, u"acme"_s}
            << byFirstRepository;
        QTest::newRow("fine-grained, listed: the list") << fineGrainedToken << QStringList{} << listed;
        QTest::newRow("classic, none listed: none made up")
            << testToken << QStringList{u"--no-orgs-listed"_s} << QStringList{};
    }
    void organisationsFromRepositoryOwners()
    {
        QFETCH(QString, token);
        QFETCH(QStringList, switches);
        QFETCH(QStringList, orgs);
        QCOMPARE(Keychain::set(token), Keychain::StoreOutcome::Stored);
        FakeGitHubServer server(QStringList{u"--orgs"_s, u"4"_s, u"--repos"_s, u"150"_s} + switches);
        QVERIFY(server.isRunning());

        const auto outcome = fullSyncAgainst(server);
        QVERIFY(outcome.value);
        const Items &items = outcome.value->items;
        QCOMPARE(items.size(), orgs.size() + 150);
        QStringList titles;
        for (qsizetype i = 0; i < orgs.size(); ++i) {
            QCOMPARE(items[i].kind(), Kind::Org);
            QCOMPARE(items[i].url(), webBase + u'/' + items[i].title());
            titles << items[i].title();
        }
        QCOMPARE(titles, orgs);
        QCOMPARE(items[orgs.size()].title(), u"repo-0000"_s);
    }

    // An Enterprise Server under a path: the API beneath it at /api/v3, and
    // its single sign-on links on its own web host.
    void enterpriseServerWithAPath()
    {
        FakeGitHubServer server({u"--api-prefix"_s, u"/ghe/api/v3"_s, u"--orgs"_s, u"1"_s, u"--repos"_s, u"3"_s});
        QVERIFY(server.isRunning());
        const QString web = server.baseUrl() + u"/ghe"_s;
        FakeGitHubServer refusing({u"--api-prefix"_s, u"/ghe/api/v3"_s, u"--repos"_s, u"3"_s, u"--refuse"_s,
                                   u"/user/orgs"_s, u"sso"_s, u"acme"_s, u"--html-url-base"_s, web});
        QVERIFY(refusing.isRunning());

        GitHubClient client(GitHubEndpoints(web + u"/api/v3"_s, web));
        const auto outcome = runTask(client.sync());
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->identity.login, u"octocat"_s);
        QCOMPARE(outcome.value->items.size(), 4);
        QCOMPARE(outcome.value->items[0].url(), web + u"/org-000"_s);
        const QStringList paths = server.requestPaths();
        QCOMPARE(paths.size(), 3);
        for (const QString &path : paths)
            QVERIFY2(path.startsWith(u"/ghe/api/v3/user"_s), qPrintable(path));

        // The same host as the web base, whatever its port and path: the header's link is followed.
        GitHubClient second(GitHubEndpoints(refusing.baseUrl() + u"/ghe/api/v3"_s, web));
        const auto refused = runTask(second.sync());
        QVERIFY(refused.value);
        QCOMPARE(refused.value->gaps.refusals.size(), 1);
        QCOMPARE(refused.value->gaps.refusals[0].fix.toString(),
                 web + u"/orgs/acme/sso?authorization_request=A4BCDE6FGHIJ2KLMNOPQRSTUV"_s);
    }

    // Another account reads its own keyring slot and keeps its own files.
    void accountKeepsToItsSlotAndFiles()
    {
        const QString slot = u"github-token:test-b"_s;
        const QString token = u"github_pat_account-b"_s;
        QCOMPARE(Keychain::set(token, Keychain::Unlock::DontAsk, slot), Keychain::StoreOutcome::Stored);
        const auto forget = qScopeGuard([&slot] { (void)Keychain::clear(Keychain::Unlock::DontAsk, slot); });
        const SyncTarget target{slot, Cache::filePath(u"b"_s), PageValidators::filePath(u"b"_s), {}};
        PageValidators::remove();
        FakeGitHubServer server({u"--repos"_s, u"2"_s, u"--etags"_s, u"--require-token-sha256"_s,
                                 FakeGitHubServer::tokenHash(token)});
        QVERIFY(server.isRunning());
        GitHubClient client(GitHubEndpoints(server.baseUrl(), webBase));

        const auto first = runTask(client.sync(target));
        QVERIFY2(first.value, "the account's own token was not the one sent");
        QCOMPARE(first.value->items.size(), 2);
        QCOMPARE(Cache::load(target.cachePath), first.value->items);
        QVERIFY(QFile::exists(target.validatorsPath));
        QCOMPARE(Cache::read().state, Cache::Loaded::State::Absent);
        QVERIFY(!QFile::exists(PageValidators::filePath()));
        const auto second = runTask(client.sync(target));
        QVERIFY(second.value);
        QCOMPARE(second.value->traffic.notModified, 2);
        QCOMPARE(second.value->items, first.value->items);
    }

    // A slow link that keeps delivering is not a dead one.
    void steadySlowPageSucceeds()
    {
        FakeGitHubServer server({u"--repos"_s, u"50"_s, u"--drip"_s, u"/user/repos"_s, u"5"_s});
        QVERIFY(server.isRunning());
        const auto outcome = syncAgainst(server, GitHubClient::Timeouts{.idle = 1500ms, .page = 60s});
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->size(), 50);
    }

    // A passing fault on one page costs one more request, not the sync.
    void passingFaultIsAskedAgainOnce_data()
    {
        QTest::addColumn<QStringList>("fault");
        QTest::newRow("502") << QStringList{u"--status"_s, u"/user/repos?page=2"_s, u"502"_s};
        QTest::newRow("503") << QStringList{u"--status"_s, u"/user/repos?page=2"_s, u"503"_s};
        QTest::newRow("connection dropped mid-body") << QStringList{u"--close-mid-body"_s, u"/user/repos?page=2"_s};
    }
    void passingFaultIsAskedAgainOnce()
    {
        QFETCH(QStringList, fault);
        FakeGitHubServer server(QStringList{u"--repos"_s, u"150"_s, u"--fault-limit"_s, u"1"_s} + fault);
        QVERIFY(server.isRunning());
        const auto outcome = syncAgainst(server);
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->size(), 150);
        QCOMPARE(server.requestPaths().count(GitHubClient::repoPagePath(2)), 2);
        QCOMPARE(server.requests().size(), 5);
    }

    void connectionRefusedIsATransportError()
    {
        quint16 closedPort = 0;
        {
            FakeGitHubServer gone({});
            QVERIFY(gone.isRunning());
            closedPort = gone.port();
        }
        GitHubClient client(GitHubEndpoints(u"http://127.0.0.1:%1"_s.arg(closedPort), webBase));
        const auto e = runTask(client.sync()).errorAs<TransportError>();
        QVERIFY(e);
        QCOMPARE(e->code(), QNetworkReply::ConnectionRefusedError);
        QVERIFY(!e->timedOut());
    }

    void clearTextBaseRefusedBeforeSending()
    {
        GitHubClient client(GitHubEndpoints(u"http://api.github.example"_s, webBase));
        const auto e = runTask(client.sync()).errorAs<GHError>();
        QVERIFY(e);
        QCOMPARE(e->errorCase(), GHError::Case::Network);
    }

    void overlappingSyncsAreIndependent()
    {
        FakeGitHubServer server({u"--orgs"_s, u"2"_s, u"--repos"_s, u"250"_s, u"--slow"_s, u"/user/repos?page=2"_s,
                                 u"0.3"_s});
        QVERIFY(server.isRunning());
        GitHubClient client(GitHubEndpoints(server.baseUrl(), webBase));
        auto both = [&client]() -> QCoro::Task<std::pair<Items, Items>> {
            // Both start before either is awaited.
            auto first = client.sync();
            auto second = client.sync();
            Items a = (co_await std::move(first)).items;
            Items b = (co_await std::move(second)).items;
            co_return std::pair{a, b};
        };
        const auto outcome = runTask(both());
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->first.size(), 252);
        QVERIFY(outcome.value->first == outcome.value->second);
        const QStringList paths = server.requestPaths();
        QCOMPARE(paths.size(), 10);
        // They really overlapped: the second began before the first had finished
        // (page 2 is slow, so the second's organisations request comes before any page 3).
        const QString orgsPath = expectedPaths(0).at(0);
        QCOMPARE(paths.count(orgsPath), 2);
        QVERIFY(paths.lastIndexOf(orgsPath) < paths.indexOf(GitHubClient::repoPagePath(3)));
        QCOMPARE(Cache::load(), outcome.value->first);
    }
};

QTEST_GUILESS_MAIN(TestGitHubClient)
#include "tst_githubclient.moc"
