/*
 * Checks how the account list is loaded, changed and saved, and how the accounts' items are merged
 * into one list. Most list tests load with an explicit environment, change the copy in memory,
 * save, then load again and compare, so what counts is what reached the file. Those tests share
 * the one path AccountList::filePath() gives, inside a temporary directory, and init() clears it
 * before each of them. The catalogue tests touch no file: they build blocks of items per account
 * and check order, owner and star mark after merging.
 */
#include "accounts/AccountList.h"
#include "accounts/MergedCatalogue.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velkarin;
using namespace Qt::StringLiterals;

namespace {

Account account(const QString &id, const QString &web, const QString &login = {})
{
    return Account{id, web + u"/api/v3"_s, web, login, Account::Source::Pasted, {}};
}

// The URL is built from owner and name alone, so two calls with the same pair give matching items.
// The merge tests rely on this to have one repository in two accounts.
Item repo(const QString &owner, const QString &name)
{
    const QString url = u"https://github.com/"_s + owner + u'/' + name;
    return Item(url, Kind::Repo, name, owner, url, false, std::nullopt);
}

// An empty environment, not the system's, so that variables set in the shell running the tests are
// not handed to load().
QProcessEnvironment noEnvironment()
{
    return QProcessEnvironment();
}

} // namespace

// QTest runs the private slots as tests, apart from initTestCase(), init() and the _data slot,
// which it calls itself. m_home lives as long as this object, and its directory is deleted with
// it.
class tst_AccountList : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Must be set before anything asks for filePath(): QTest calls this slot once, ahead of
        // the first init(), which already deletes the file at that path.
        qputenv("XDG_CONFIG_HOME", m_home.path().toUtf8());
    }
    // Runs before each test function and each data row, so no test sees what another saved.
    void init() { QFile::remove(AccountList::filePath()); }

    void withoutAFileThereIsTheEarlierSingleAccount()
    {
        const AccountList list = AccountList::load(noEnvironment());
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.accounts().first().id, u"default"_s);
        QCOMPARE(list.accounts().first().webBase, u"https://github.com"_s);
        QVERIFY(!list.hostFromEnvironment());
    }

    void savedAndLoadedInOrder()
    {
        AccountList list = AccountList::load(noEnvironment());
        Account first = list.accounts().first();
        first.login = u"octocat"_s;
        // accounts() is read, a copy edited and handed back; the id it still carries tells which
        // entry is meant.
        list.replace(first);
        list.append(account(list.newId(false), u"https://ghe.example.com/dev"_s, u"mona"_s));
        Account cli = account(list.newId(false), u"https://acme.ghe.com"_s, u"hubot"_s);
        cli.source = Account::Source::GitHubCli;
        list.append(cli);
        // The order default, ghe, cli becomes default, cli, ghe. A further move by -5 from index 1
        // would end at -4: it is refused and changes nothing, as the check of index 1 after
        // loading confirms.
        QVERIFY(list.move(cli.id, -1));
        QVERIFY(!list.move(cli.id, -5));
        QCOMPARE(list.preferences(), Preferences());
        Preferences chosen;
        chosen.recentFirst = true;
        chosen.rememberRecent = false;
        chosen.hideForks = true;
        list.setPreferences(chosen);
        QVERIFY(list.save());
        QCOMPARE(QFile(AccountList::filePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFileDevice::Permissions());
        const AccountList loaded = AccountList::load(noEnvironment());
        QCOMPARE(loaded.accounts(), list.accounts());
        QCOMPARE(loaded.preferences(), chosen);
        QCOMPARE(loaded.accounts().at(1).source, Account::Source::GitHubCli);
        QFile saved(AccountList::filePath());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // Searches for the word itself, so even a key of that name with an empty value would fail.
        QVERIFY(!saved.readAll().contains("token"));
    }

    void removingEveryAccountIsKept()
    {
        AccountList list = AccountList::load(noEnvironment());
        QVERIFY(list.remove(u"default"_s));
        QVERIFY(list.save());
        // A file with an empty list is a valid state and stays empty, unlike a missing file, which
        // gives the default account.
        QVERIFY(AccountList::load(noEnvironment()).isEmpty());
        // The next github.com account added carries the earlier version's slot
        // again; an account elsewhere never does (the item names no host).
        QCOMPARE(list.newId(true), u"default"_s);
        QVERIFY(list.newId(false) != u"default"_s);
    }

    // The tags are more than labels: unusableFiles() widens the permissions of the row whose tag
    // starts with "group". That row's contents are otherwise acceptable, so with another tag it
    // would load normally and fail the test.
    void unusableFiles_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("not JSON") << QByteArray("{");
        QTest::newRow("no accounts") << QByteArray("{\"version\":1}");
        QTest::newRow("id naming another file")
            << QByteArray("{\"version\":1,\"accounts\":[{\"id\":\"../x\",\"api\":\"https://api.github.com\",\"web\":\"https://github.com\"}]}");
        QTest::newRow("http host")
            << QByteArray("{\"version\":1,\"accounts\":[{\"id\":\"a1\",\"api\":\"http://ghe.example.com/api/v3\",\"web\":\"http://ghe.example.com\"}]}");
        // It names where tokens go: nobody else may have written it.
        QTest::newRow("group may write")
            << QByteArray("{\"version\":1,\"accounts\":[{\"id\":\"default\",\"api\":\"https://api.github.com\",\"web\":\"https://github.com\"}]}");
        // Each entry would do alone; only the repeated id spoils the file.
        QTest::newRow("the same id twice")
            << QByteArray("{\"version\":1,\"accounts\":[{\"id\":\"a1\",\"api\":\"https://api.github.com\",\"web\":\"https://github.com\"},"
                          "{\"id\":\"a1\",\"api\":\"https://api.github.com\",\"web\":\"https://github.com\"}]}");
    }
    void unusableFiles()
    {
        QFETCH(QByteArray, contents);
        QFile file(AccountList::filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        // Closed first so the buffered bytes are on disk before load() reads them.
        file.close();
        if (QByteArray(QTest::currentDataTag()).startsWith("group"))
            QVERIFY(file.setPermissions(file.permissions() | QFileDevice::WriteGroup));
        const AccountList list = AccountList::load(noEnvironment());
        // What a sync learns is not saved over it; only the user's own change is.
        QVERIFY(list.isFallback());
        // For the "group may write" row these values equal the file's own, so there only
        // isFallback() shows that the file was refused.
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.accounts().first().id, u"default"_s);
        QCOMPARE(list.accounts().first().webBase, u"https://github.com"_s);
        // Left for the user to look at until a save replaces it.
        QVERIFY(QFile::exists(AccountList::filePath()));
    }

    void theEnvironmentSetsTheFirstHostOnly()
    {
        AccountList list = AccountList::load(noEnvironment());
        list.append(account(list.newId(false), u"https://ghe.example.com"_s, u"mona"_s));
        QVERIFY(list.save());
        QProcessEnvironment env;
        // Plain http is accepted from the environment, while the "http host" row above shows it
        // refused in the file.
        env.insert(u"VELKARIN_GITHUB_API_URL"_s, u"http://127.0.0.1:9/api"_s);
        env.insert(u"VELKARIN_GITHUB_WEB_URL"_s, u"http://127.0.0.1:9"_s);
        AccountList loaded = AccountList::load(env);
        QVERIFY(loaded.hostFromEnvironment());
        QCOMPARE(loaded.accounts().first().apiBase, u"http://127.0.0.1:9/api"_s);
        QCOMPARE(loaded.accounts().at(1).webBase, u"https://ghe.example.com"_s);
        // Saving keeps the account's own host in the file, and a login learnt
        // on the environment's host is not written as its login on its own.
        Account first = loaded.accounts().first();
        first.login = u"someone-else"_s;
        loaded.replace(first);
        QVERIFY(loaded.save());
        // Loading without the variables shows what the file itself holds.
        const AccountList plain = AccountList::load(noEnvironment());
        QCOMPARE(plain.accounts().first().webBase, u"https://github.com"_s);
        QCOMPARE(plain.accounts().first().login, QString());
    }

    // The variables were meant for the earlier single account: moved down the
    // list, it keeps them, and the account put first never has its token sent there.
    void theEnvironmentFollowsTheEarlierAccount()
    {
        AccountList list = AccountList::load(noEnvironment());
        list.append(account(u"b1"_s, u"https://ghe.example.com"_s, u"mona"_s));
        // b1 goes from index 1 to 0 and default to 1, so position and id disagree and the checks
        // below show that the id decides.
        QVERIFY(list.move(u"b1"_s, -1));
        QVERIFY(list.save());
        QProcessEnvironment env;
        env.insert(u"VELKARIN_GITHUB_API_URL"_s, u"http://127.0.0.1:9/api"_s);
        env.insert(u"VELKARIN_GITHUB_WEB_URL"_s, u"http://127.0.0.1:9"_s);
        const AccountList loaded = AccountList::load(env);
        QCOMPARE(loaded.accounts().at(0).webBase, u"https://ghe.example.com"_s);
        QCOMPARE(loaded.accounts().at(1).apiBase, u"http://127.0.0.1:9/api"_s);
        QCOMPARE(loaded.environmentAccount(), u"default"_s);
    }

    void labelsTellAccountsApart()
    {
        AccountList list = AccountList::load(noEnvironment());
        Account first = list.accounts().first();
        first.login = u"mona"_s;
        list.replace(first);
        // Two fine-grained tokens of one login on one host, and another host.
        list.append(account(u"b1"_s, u"https://github.com"_s, u"mona"_s));
        list.append(account(u"c1"_s, u"https://ghe.example.com"_s, u"mona"_s));
        const QHash<QString, QString> labels = list.labels();
        // Two accounts share github.com, so the login is added, and the second with the same login
        // gets a number. c1 is alone on its host and needs only the host name.
        QCOMPARE(labels.value(u"default"_s), u"mona@github.com"_s);
        QCOMPARE(labels.value(u"b1"_s), u"mona@github.com #2"_s);
        QCOMPARE(labels.value(u"c1"_s), u"ghe.example.com"_s);
    }

    void mergedCatalogue()
    {
        const Items first{repo(u"octocat"_s, u"a"_s), repo(u"acme"_s, u"shared"_s)};
        const Items second{repo(u"acme"_s, u"shared"_s), repo(u"mona"_s, u"b"_s)};
        // The two blocks hold four items, and acme/shared is in both, so three remain. The first
        // block to list it keeps it, in its place there.
        const Items merged = MergedCatalogue::merge({{u"default"_s, first}, {u"a2"_s, second}});
        QCOMPARE(merged.size(), 3);
        QCOMPARE(merged.at(0).title(), u"a"_s);
        QCOMPARE(merged.at(1).title(), u"shared"_s);
        QCOMPARE(merged.at(1).account(), u"default"_s);
        QCOMPARE(merged.at(2).title(), u"b"_s);
        QCOMPARE(merged.at(2).account(), u"a2"_s);
        // The other order: the shared one under the other account.
        const Items swapped = MergedCatalogue::merge({{u"a2"_s, second}, {u"default"_s, first}});
        QCOMPARE(swapped.at(0).account(), u"a2"_s);
        QCOMPARE(swapped.at(0).title(), u"shared"_s);
        QCOMPARE(swapped.size(), 3);
    }

    void starredJoinAfterTheirAccountsOwn()
    {
        const Item own = repo(u"octocat"_s, u"a"_s);
        const Item ownStarred = repo(u"octocat"_s, u"b"_s);
        const Item other = repo(u"torvalds"_s, u"linux"_s);
        const Item work = repo(u"work-org"_s, u"service"_s);
        const Item workStarredTwice = repo(u"acme"_s, u"tool"_s);
        // The first account starred the second's own repository: it stays the
        // second's, marked; a star listed twice shows once.
        const QList<MergedCatalogue::Block> blocks = MergedCatalogue::withStarred(
            {{u"default"_s, {own, ownStarred}}, {u"w"_s, {work}}},
            {{u"default"_s, {other, ownStarred, work, workStarredTwice, workStarredTwice}}, {u"w"_s, {}}});
        const Items merged = MergedCatalogue::merge(blocks);
        // One string per item, title@account with * for a star, lets a single comparison check
        // order, owner and mark.
        QStringList shown;
        for (const Item &item : merged)
            shown << item.title() + u'@' + item.account() + (item.isStarred() ? u"*"_s : QString());
        // Of the first account's stars, b is its own and is marked in place, linux and tool are
        // appended after its own items, the second tool is dropped, and service is marked under w.
        QCOMPARE(shown, (QStringList{u"a@default"_s, u"b@default*"_s, u"linux@default*"_s, u"tool@default*"_s,
                                     u"service@w*"_s}));
        // Nothing starred: the blocks as they were.
        QCOMPARE(MergedCatalogue::withStarred({{u"default"_s, {own}}}, {{u"default"_s, {}}}).first().items,
                 Items{own});
    }

    void settingsOfAnEarlierFileAreTheDefaults()
    {
        QCOMPARE(AccountList::decodePreferences("{\"version\":1,\"accounts\":[]}"), Preferences());
        // A value of the wrong type counts as absent: the string "yes" does not turn hideForks on.
        QCOMPARE(AccountList::decodePreferences("{\"version\":1,\"accounts\":[],\"settings\":{\"hideForks\":\"yes\"}}"),
                 Preferences());
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc file is included because the
// Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(tst_AccountList)
#include "tst_accountlist.moc"
