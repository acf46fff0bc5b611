// Several accounts in the application controller: two fake servers (one as
// github.com, one as an Enterprise host with a path) and the session's real
// Secret Service.
#include "accounts/AccountList.h"
#include "app/AccountSync.h"
#include "app/AppDelegate.h"
#include "core/Cache.h"
#include "FakeGitHubServer.h"
#include "github/Keychain.h"
#include "github/PageValidators.h"
#include "StoredToken.h"
#include "ui/StatusMenu.h"
#include "ui/TokenPrompt.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace velkarin;
using namespace velkarin::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString workSlot = u"github-token:b1"_s;

QProcessEnvironment firstHostOn(const FakeGitHubServer &server)
{
    QProcessEnvironment env;
    env.insert(u"VELKARIN_GITHUB_API_URL"_s, server.baseUrl());
    env.insert(u"VELKARIN_GITHUB_WEB_URL"_s, server.baseUrl());
    return env;
}

// The Enterprise stand-in: web at BASE/ghe, API at BASE/ghe/api/v3.
Account enterpriseAccount(const FakeGitHubServer &server)
{
    const QString web = server.baseUrl() + u"/ghe"_s;
    return Account{u"b1"_s, web + u"/api/v3"_s, web, {}, Account::Source::Pasted, {}};
}


bool allBelongTo(const Items &items, const QString &account)
{
    return std::all_of(items.begin(), items.end(), [&](const Item &item) { return item.account() == account; });
}

} // namespace

class tst_Accounts : public QObject
{
    Q_OBJECT

    QTemporaryDir m_cache;
    QTemporaryDir m_config;

    // A github.com stand-in with an organisation and 3 repositories of
    // octocat's, and a second host whose organisation is its own but whose 4
    // repositories name the same pages, the first 3 of them those of the first:
    // reachable through both accounts.
    static QStringList githubArguments() { return {u"--repos"_s, u"3"_s, u"--orgs"_s, u"1"_s, u"--etags"_s}; }
    static QStringList enterpriseArguments(const FakeGitHubServer &github, QStringList more = {})
    {
        Q_UNUSED(github);
        return QStringList{u"--repos"_s, u"4"_s, u"--orgs"_s, u"1"_s, u"--api-prefix"_s, u"/ghe/api/v3"_s,
                           u"--html-url-base"_s, u"https://github.com"_s, u"--etags"_s}
            + more;
    }

    std::unique_ptr<AppDelegate> twoAccounts(const FakeGitHubServer &github, const FakeGitHubServer &enterprise)
    {
        AccountList list = AccountList::load(firstHostOn(github));
        list.append(enterpriseAccount(enterprise));
        return std::make_unique<AppDelegate>(std::move(list), GitHubClient::Timeouts{.idle = 10s});
    }

    static bool syncedBoth(AppDelegate &app)
    {
        return QTest::qWaitFor(
            [&app] {
                for (const Account &account : app.accounts().accounts()) {
                    AccountSync *sync = app.accountSync(account.id);
                    if (!sync || !sync->status().catalogueTime() || sync->status().refreshing())
                        return false;
                }
                return true;
            },
            20000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("XDG_CACHE_HOME", m_cache.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        qputenv("VELKARIN_HOTKEY_BACKEND", "none");
        QVERIFY2(storeToken(u"probe"_s), noKeyring);
    }

    void init()
    {
        QFile::remove(AccountList::filePath());
        for (const QString &id : {u"default"_s, u"b1"_s}) {
            QFile::remove(Cache::filePath(id));
            QFile::remove(PageValidators::filePath(id));
        }
        QCOMPARE(Keychain::clear(), Keychain::ClearOutcome::Cleared);
        QCOMPARE(Keychain::clear(Keychain::Unlock::DontAsk, workSlot), Keychain::ClearOutcome::Cleared);
    }

    void cleanupTestCase()
    {
        QCOMPARE(Keychain::clear(), Keychain::ClearOutcome::Cleared);
        QCOMPARE(Keychain::clear(Keychain::Unlock::DontAsk, workSlot), Keychain::ClearOutcome::Cleared);
    }

    // Today's single keyring item and cache file are the first account's: an
    // upgrade syncs at once, asks for nothing, and learns who the token is.
    void upgradeFromTheSingleTokenAsksForNothing()
    {
        FakeGitHubServer github(githubArguments());
        QVERIFY(github.isRunning());
        QCOMPARE(Keychain::set(u"ghp_single"_s), Keychain::StoreOutcome::Stored);
        AppDelegate app(AccountList::load(firstHostOn(github)));
        bool prompted = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&prompted] {
            if (auto *prompt = qobject_cast<TokenPrompt *>(QApplication::activeModalWidget())) {
                prompted = true;
                prompt->reject();
            }
        });
        poll.start(10);
        app.launch();
        QVERIFY(syncedBoth(app));
        QVERIFY(!prompted);
        QCOMPARE(app.viewModel().all().size(), 4);
        QCOMPARE(app.accounts().accounts().first().login, u"octocat"_s);
        QVERIFY(QFile::exists(Cache::filePath()));
        // Neither the environment's host nor the login learnt there is written as the account's own.
        QCOMPARE(AccountList::load(QProcessEnvironment()).accounts().first().login, QString());
        QCOMPARE(AccountList::load(QProcessEnvironment()).accounts().first().webBase, u"https://github.com"_s);
    }

    void twoAccountsMergeInOrderWithADuplicateOnce()
    {
        FakeGitHubServer github(githubArguments());
        FakeGitHubServer enterprise(enterpriseArguments(github));
        QVERIFY(github.isRunning() && enterprise.isRunning());
        QCOMPARE(Keychain::set(u"ghp_home"_s), Keychain::StoreOutcome::Stored);
        QCOMPARE(Keychain::set(u"github_pat_work"_s, Keychain::Unlock::DontAsk, workSlot),
                 Keychain::StoreOutcome::Stored);
        auto app = twoAccounts(github, enterprise);
        app->launch();
        QVERIFY(syncedBoth(*app));
        const Items &all = app->viewModel().all();
        // The first account's organisation and 3 repositories, then the second's
        // organisation and the one repository only it has.
        QCOMPARE(all.size(), 6);
        QVERIFY(allBelongTo(all.mid(0, 4), u"default"_s));
        QVERIFY(allBelongTo(all.mid(4), u"b1"_s));
        QCOMPARE(all.at(5).title(), u"repo-0003"_s);
        // Each server saw only its own token.
        for (const QJsonObject &request : enterprise.requests())
            QCOMPARE(request.value("authorization"_L1).toObject().value("token_sha256"_L1).toString(),
                     FakeGitHubServer::tokenHash(u"github_pat_work"_s));
        for (const QJsonObject &request : github.requests())
            QCOMPARE(request.value("authorization"_L1).toObject().value("token_sha256"_L1).toString(),
                     FakeGitHubServer::tokenHash(u"ghp_home"_s));
        // Rows name their account: the hosts tell them apart.
        QCOMPARE(app->viewModel().rowLabels().size(), 2);
        QVERIFY(app->viewModel().rowLabels().value(u"b1"_s).endsWith(u"/ghe"_s));

        // "@NAME " searches the Enterprise account alone.
        const QString name = u"@"_s + app->viewModel().rowLabels().value(u"b1"_s);
        app->viewModel().setQuery(name + u" "_s);
        app->viewModel().refilter();
        QCOMPARE(app->viewModel().results().size(), 2);
        QVERIFY(allBelongTo(app->viewModel().results(), u"b1"_s));
        // Without the account, the query finds both accounts' items.
        app->viewModel().setQuery(u"repo"_s);
        app->viewModel().refilter();
        QCOMPARE(app->viewModel().results().size(), 4);

        // Moving the Enterprise account first puts the shared repositories under it.
        app->moveAccount(u"b1"_s, -1);
        QCOMPARE(app->viewModel().all().size(), 6);
        QVERIFY(allBelongTo(app->viewModel().all().mid(0, 5), u"b1"_s));
        QCOMPARE(AccountList::load(QProcessEnvironment()).accounts().first().id, u"b1"_s);
    }

    void oneAccountFailingLeavesTheOthersItems()
    {
        FakeGitHubServer github(githubArguments());
        FakeGitHubServer enterprise(enterpriseArguments(github, {u"--status"_s, u"/user/repos"_s, u"404"_s}));
        QVERIFY(github.isRunning() && enterprise.isRunning());
        QCOMPARE(Keychain::set(u"ghp_home"_s), Keychain::StoreOutcome::Stored);
        QCOMPARE(Keychain::set(u"ghp_work"_s, Keychain::Unlock::DontAsk, workSlot), Keychain::StoreOutcome::Stored);
        auto app = twoAccounts(github, enterprise);
        app->launch();
        QTRY_VERIFY_WITH_TIMEOUT(app->accountSync(u"b1"_s)->status().failure().has_value(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(app->accountSync(u"default"_s)->status().catalogueTime().has_value(), 20000);
        QCOMPARE(app->viewModel().all().size(), 4);
        // The note says which account failed.
        const QList<PanelNote> &notes = app->viewModel().notes();
        QVERIFY(std::any_of(notes.begin(), notes.end(), [&](const PanelNote &note) {
            return note.text.startsWith(app->viewModel().rowLabels().value(u"b1"_s) + u": "_s);
        }));
        QVERIFY(app->statusMenu().toolTip().contains(u"/ghe"_s));
    }

    void removalTouchesNothingOfTheOtherAccount()
    {
        FakeGitHubServer github(githubArguments());
        FakeGitHubServer enterprise(enterpriseArguments(github));
        QVERIFY(github.isRunning() && enterprise.isRunning());
        QCOMPARE(Keychain::set(u"ghp_home"_s), Keychain::StoreOutcome::Stored);
        QCOMPARE(Keychain::set(u"ghp_work"_s, Keychain::Unlock::DontAsk, workSlot), Keychain::StoreOutcome::Stored);
        auto app = twoAccounts(github, enterprise);
        app->launch();
        QVERIFY(syncedBoth(*app));
        QVERIFY(QFile::exists(Cache::filePath(u"b1"_s)) && QFile::exists(PageValidators::filePath(u"b1"_s)));
        const QByteArray homeCache = [] {
            QFile file(Cache::filePath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        QSignalSpy removed(app.get(), &AppDelegate::accountRemoved);
        app->removeAccount(u"b1"_s);
        QVERIFY(removed.wait(10000));
        QCOMPARE(removed.first().at(1).toBool(), true);
        QCOMPARE(Keychain::read(Keychain::Unlock::DontAsk, workSlot).lookup, Keychain::Lookup::Absent);
        QVERIFY(!QFile::exists(Cache::filePath(u"b1"_s)));
        QVERIFY(!QFile::exists(PageValidators::filePath(u"b1"_s)));
        // The other account's token, cache and ETags are as they were.
        QCOMPARE(storedToken(), u"ghp_home"_s);
        QVERIFY(QFile::exists(PageValidators::filePath(u"default"_s)));
        QFile file(Cache::filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), homeCache);
        QCOMPARE(app->viewModel().all().size(), 4);
        QVERIFY(allBelongTo(app->viewModel().all(), u"default"_s));
        QVERIFY(app->viewModel().rowLabels().isEmpty());
        QCOMPARE(AccountList::load(QProcessEnvironment()).size(), 1);
    }
};

QTEST_MAIN(tst_Accounts)
#include "tst_accounts.moc"
