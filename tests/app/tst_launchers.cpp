// The desktop's launchers search the running instance's catalogue: GNOME
// Shell through its search provider, KRunner through its D-Bus runner, rofi
// and scripts through `velkarin --search`/`--open`. The test calls each the way
// its caller does, on the session bus, against the real binary; what would
// be opened reaches an xdg-open stand-in.
#include "accounts/AccountList.h"
#include "AtSpiReader.h"
#include "core/Cache.h"
#include "FakeGitHubServer.h"
#include "github/Keychain.h"
#include "PrivateBus.h"
#include "XdgOpenStandIn.h"

#include <QClipboard>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace velkarin;
using namespace velkarin::test;
using namespace Qt::StringLiterals;

namespace {

const QString testToken = u"ghp_launcher-test-token"_s;
const QString service = u"org.velkarin.Velkarin"_s;
const QString path = u"/org/velkarin/Velkarin/Search"_s;
const QString gnome = u"org.gnome.Shell.SearchProvider2"_s;
const QString krunner = u"org.kde.krunner1"_s;
const QString repo42 = u"https://github.com/octocat/repo-0042"_s;

struct Match {
    QString id, text, icon;
    int type = 0;
    double relevance = 0;
    QVariantMap properties;
};

QList<Match> readMatches(const QDBusArgument &argument)
{
    QList<Match> matches;
    argument.beginArray();
    while (!argument.atEnd()) {
        Match m;
        argument.beginStructure();
        argument >> m.id >> m.text >> m.icon >> m.type >> m.relevance >> m.properties;
        argument.endStructure();
        matches << m;
    }
    argument.endArray();
    return matches;
}

struct Run {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

} // namespace

// Owns our bus name and answers --search with what no catalogue holds.
class Impostor : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.velkarin.Velkarin.Search")

public Q_SLOTS:
    QList<QVariantMap> Search(const QString &)
    {
        const auto record = [](const QString &title, const QString &url) {
            return QVariantMap{{u"title"_s, title}, {u"owner"_s, u"acme"_s}, {u"url"_s, url},
                               {u"kind"_s, u"repo"_s}, {u"private"_s, false}};
        };
        return {record(u"phish"_s, u"https://evil.example/phish"_s), record(u"file"_s, u"file:///etc/passwd"_s),
                record(u"good"_s, u"https://github.com/acme/good"_s),
                record(u"downgraded"_s, u"http://github.com/acme/plain"_s)};
    }
};

class TestLaunchers : public QObject
{
    Q_OBJECT

private:
    QDBusConnection m_bus = QDBusConnection::sessionBus();
    QTemporaryDir m_dir;
    std::unique_ptr<FakeGitHubServer> m_server;
    std::unique_ptr<AtSpiReader> m_reader;
    QProcess m_app;
    QProcessEnvironment m_env;

    QDBusMessage call(const QString &interface, const QString &method, const QVariantList &args = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(args);
        return m_bus.call(message, QDBus::Block, 5000);
    }

    QStringList opened() const { return XdgOpenStandIn::opened(m_dir.path()); }

    // `velkarin ARGS` as a launcher or script runs it: no display, and its own environment.
    Run cli(const QStringList &args, const QProcessEnvironment &extra = {})
    {
        QProcess process;
        QProcessEnvironment env = m_env;
        env.remove(u"DISPLAY"_s);
        env.remove(u"WAYLAND_DISPLAY"_s);
        for (const QString &key : extra.keys())
            env.insert(key, extra.value(key));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(VELKARIN_BINARY), args);
        // The event loop keeps running: the instance may be asked meanwhile.
        if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 15000))
            return {}; // status -1: the caller's check of it fails
        return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
    }

    void startApp()
    {
        m_app.setProcessEnvironment(m_env);
        m_app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_app.start(QStringLiteral(VELKARIN_BINARY), {});
        QVERIFY(m_app.waitForStarted());
        // Ready once the first sync is in and the catalogue answers.
        QVERIFY(QTest::qWaitFor([this] {
            const QDBusMessage reply = call(gnome, u"GetInitialResultSet"_s, {QStringList{u"repo-0149"_s}});
            return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().first().toStringList().isEmpty();
        }, 15000));
    }

    // Started again once the launch sync has come and gone: a later check of
    // the server's requests must not see it.
    void restartApp()
    {
        stopApp();
        const qsizetype before = m_server->requests().size();
        startApp();
        // The organisations and the two pages of repositories, then (while the
        // login is not known) whose token it is: done once a second passes without a request.
        QTRY_VERIFY_WITH_TIMEOUT(m_server->requests().size() >= before + 3, 15000);
        for (qsizetype seen = -1, round = 0; seen != m_server->requests().size() && round < 10; ++round) {
            seen = m_server->requests().size();
            QTest::qWait(1000);
        }
    }

    void stopApp()
    {
        if (m_app.state() == QProcess::NotRunning)
            return;
        m_app.terminate();
        QVERIFY(m_app.waitForFinished(5000));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "needs the X display of scripts/headless-session");
        QVERIFY(m_dir.isValid());
        qDBusRegisterMetaType<QList<QVariantMap>>();
        m_server = std::make_unique<FakeGitHubServer>(QStringList{u"--orgs"_s, u"2"_s, u"--repos"_s, u"150"_s, u"--forks-every"_s, u"7"_s});
        QVERIFY(m_server->isRunning());
        QCOMPARE(Keychain::set(testToken), Keychain::StoreOutcome::Stored);
        m_reader = std::make_unique<AtSpiReader>();
        QVERIFY(m_reader->isConnected());

        QVERIFY(XdgOpenStandIn::install(m_dir.path()));

        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(u"VELKARIN_GITHUB_API_URL"_s, m_server->baseUrl());
        m_env.insert(u"XDG_CACHE_HOME"_s, m_dir.filePath(u"cache"_s));
        XdgOpenStandIn::prependToPath(m_env, m_dir.path());
        qputenv("XDG_CACHE_HOME", m_dir.filePath(u"cache"_s).toUtf8());
        startApp();
    }

    void cleanupTestCase()
    {
        m_app.terminate();
        m_app.waitForFinished(5000);
        QCOMPARE(Keychain::clear(), Keychain::ClearOutcome::Cleared);
    }

    void init() { QFile::remove(m_dir.filePath(u"opened"_s)); }

    void gnomeResultSetsFollowTheRanking()
    {
        const QStringList initial = call(gnome, u"GetInitialResultSet"_s, {QStringList{u"repo-004"_s}})
                                        .arguments().value(0).toStringList();
        QCOMPARE(initial.size(), 20); // ten title prefixes, then the letters in order, cut at 20
        QCOMPARE(initial.first(), u"https://github.com/octocat/repo-0040"_s);
        QVERIFY(initial.indexOf(u"https://github.com/org-001/repo-0049"_s) < initial.indexOf(u"https://github.com/octocat/repo-0004"_s));

        const QStringList narrower = call(gnome, u"GetSubsearchResultSet"_s, {initial, QStringList{u"repo-0042"_s}})
                                         .arguments().value(0).toStringList();
        QCOMPARE(narrower, QStringList{repo42});
        // Blank terms are dropped: an empty query lists the catalogue, cut at 20.
        QCOMPARE(call(gnome, u"GetInitialResultSet"_s, {QStringList{u"  "_s}}).arguments().value(0).toStringList().size(),
                 20);
    }

    void gnomeMetasNameDescribeAndIconEachKind()
    {
        qDBusRegisterMetaType<QList<QVariantMap>>();
        const QDBusMessage reply = call(
            gnome, u"GetResultMetas"_s,
            {QStringList{repo42, u"https://github.com/org-001"_s, u"https://github.com/nobody/unknown"_s}});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(reply.signature(), u"aa{sv}"_s);
        const auto metas = qdbus_cast<QList<QVariantMap>>(reply.arguments().first());
        QCOMPARE(metas.size(), 2); // unknown ids are left out
        QCOMPARE(metas[0].value(u"id"_s).toString(), repo42);
        QCOMPARE(metas[0].value(u"name"_s).toString(), u"repo-0042"_s);
        QCOMPARE(metas[0].value(u"description"_s).toString(), u"octocat"_s);
        QCOMPARE(metas[0].value(u"gicon"_s).toString(), u"org.velkarin.Velkarin-repo"_s);
        QCOMPARE(metas[1].value(u"name"_s).toString(), u"org-001"_s);
        QCOMPARE(metas[1].value(u"description"_s).toString(), u"Organization"_s);
        QCOMPARE(metas[1].value(u"gicon"_s).toString(), u"org.velkarin.Velkarin-org"_s);

        // Shell asks for the ids it was given; a caller sending more is looked at no further.
        QStringList flood(20, u"https://github.com/nobody/unknown"_s);
        flood << repo42;
        const QDBusMessage flooded = call(gnome, u"GetResultMetas"_s, {flood});
        QCOMPARE(flooded.type(), QDBusMessage::ReplyMessage);
        QVERIFY(qdbus_cast<QList<QVariantMap>>(flooded.arguments().first()).isEmpty());
    }

    void gnomeActivationOpensOnlyItemsOfTheCatalogue()
    {
        call(gnome, u"ActivateResult"_s, {u"https://evil.example/x"_s, QStringList{u"x"_s}, 0u});
        call(gnome, u"ActivateResult"_s, {u"https://github.com/octocat/not-in-catalogue"_s, QStringList{}, 0u});
        QCOMPARE(call(gnome, u"ActivateResult"_s, {repo42, QStringList{u"repo-0042"_s}, 0u}).type(),
                 QDBusMessage::ReplyMessage);
        QTRY_COMPARE(opened(), QStringList{repo42});
    }

    void gnomeLaunchSearchShowsThePanelWithTheTerms()
    {
        QCOMPARE(call(gnome, u"LaunchSearch"_s, {QStringList{u"repo-0042"_s}, 0u}).type(), QDBusMessage::ReplyMessage);
        // What a screen reader finds in the panel: the one matching row.
        QVERIFY2(QTest::qWaitFor([this] {
            const QStringList names = m_reader->names();
            return names.contains(u"repo-0042"_s) && !names.contains(u"repo-0041"_s);
        }, 10000), qPrintable(m_reader->names().join(u" | "_s)));
        QProcess toggle; // hide it again
        toggle.start(QStringLiteral(VELKARIN_BINARY), {u"--toggle"_s});
        QVERIFY(QTest::qWaitFor([&] { return toggle.state() == QProcess::NotRunning; }, 10000));
    }

    void krunnerActionsAndRelevanceByTier()
    {
        const QDBusMessage actions = call(krunner, u"Actions"_s);
        QCOMPARE(actions.signature(), u"a(sss)"_s);
        QStringList ids;
        const QDBusArgument argument = actions.arguments().first().value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            QString id, text, icon;
            argument.beginStructure();
            argument >> id >> text >> icon;
            argument.endStructure();
            ids << id;
        }
        argument.endArray();
        QCOMPARE(ids, (QStringList{u"open"_s, u"issues"_s, u"pulls"_s, u"copy"_s}));

        const QDBusMessage exact = call(krunner, u"Match"_s, {u"repo-0042"_s});
        QCOMPARE(exact.signature(), u"a(sssida{sv})"_s);
        const QList<Match> one = readMatches(exact.arguments().first().value<QDBusArgument>());
        QCOMPARE(one.size(), 1);
        QCOMPARE(one[0].id, repo42);
        QCOMPARE(one[0].type, 100);
        QCOMPARE(one[0].relevance, 1.0);
        QCOMPARE(one[0].properties.value(u"subtext"_s).toString(), u"octocat"_s);
        QCOMPARE(one[0].properties.value(u"actions"_s).toStringList(),
                 (QStringList{u"open"_s, u"issues"_s, u"pulls"_s, u"copy"_s}));

        const QList<Match> many =
            readMatches(call(krunner, u"Match"_s, {u"repo-004"_s}).arguments().first().value<QDBusArgument>());
        QCOMPARE(many.size(), 20);
        QCOMPARE(many.first().relevance, 0.8); // title prefix
        QCOMPARE(many.first().type, 30);
        QVERIFY(many.last().relevance <= 0.06); // the letters in order (repo-0004)
        // Strictly falling: KRunner sorts equal relevance by a rule of its own, not ours.
        for (qsizetype i = 1; i < many.size(); ++i)
            QVERIFY(many[i].relevance < many[i - 1].relevance);
        QVERIFY(readMatches(call(krunner, u"Match"_s, {QString()}).arguments().first().value<QDBusArgument>()).isEmpty());
    }

    void krunnerRunOpensOrCopies()
    {
        QGuiApplication::clipboard()->clear();
        QCOMPARE(call(krunner, u"Run"_s, {repo42, u"copy"_s}).type(), QDBusMessage::ReplyMessage);
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), repo42);
        QVERIFY(opened().isEmpty());
        call(krunner, u"Run"_s, {u"https://evil.example/"_s, QString()});
        call(krunner, u"Run"_s, {u"https://evil.example/"_s, u"issues"_s});
        call(krunner, u"Run"_s, {repo42, QString()});
        QTRY_COMPARE(opened(), QStringList{repo42});
        // One at a time: each opener is a process of its own, and two may finish in either order.
        call(krunner, u"Run"_s, {repo42, u"issues"_s});
        QTRY_COMPARE(opened(), (QStringList{repo42, repo42 + u"/issues"_s}));
        call(krunner, u"Run"_s, {repo42, u"pulls"_s});
        QTRY_COMPARE(opened(), (QStringList{repo42, repo42 + u"/issues"_s, repo42 + u"/pulls"_s}));
    }

    // GNOME's search, KRunner and --search rank as the panel does under the
    // settings: what was opened through a launcher first within its tier
    // (KRunner opened repo-0042 just before), forks left out.
    void launchersFollowTheSettings()
    {
        AccountList accounts = AccountList::load();
        Preferences preferences;
        preferences.recentFirst = true;
        preferences.hideForks = true;
        accounts.setPreferences(preferences);
        QVERIFY(accounts.save());
        const auto restore = qScopeGuard([this] {
            QFile::remove(AccountList::filePath());
            restartApp();
        });
        restartApp();
        const auto isFork = [](const QString &url) { return url.endsWith(u"repo-0041"_s) || url.endsWith(u"repo-0048"_s); };

        const QStringList gnomeResults = call(gnome, u"GetInitialResultSet"_s, {QStringList{u"repo-004"_s}})
                                             .arguments().value(0).toStringList();
        QCOMPARE(gnomeResults.value(0), repo42);
        QVERIFY(std::none_of(gnomeResults.cbegin(), gnomeResults.cend(), isFork));
        // With nothing typed the opened one heads the list.
        QCOMPARE(call(gnome, u"GetInitialResultSet"_s, {QStringList{u"  "_s}}).arguments().value(0).toStringList().value(0),
                 repo42);

        const QList<Match> krunnerMatches =
            readMatches(call(krunner, u"Match"_s, {u"repo-004"_s}).arguments().first().value<QDBusArgument>());
        QVERIFY(!krunnerMatches.isEmpty());
        QCOMPARE(krunnerMatches.first().id, repo42);
        QVERIFY(std::none_of(krunnerMatches.cbegin(), krunnerMatches.cend(), [&](const Match &m) { return isFork(m.id); }));

        const Run search = cli({u"--search"_s, u"repo-004"_s});
        QCOMPARE(search.status, 0);
        QVERIFY(search.out.startsWith("repo-0042\t"));
        QVERIFY(!search.out.contains("repo-0041") && !search.out.contains("repo-0048"));
        // Without a running instance, from the saved catalogue and the same settings.
        stopApp();
        const Run saved = cli({u"--search"_s, u"repo-004"_s});
        QCOMPARE(saved.out, search.out);
    }

    void commandLineAsksTheRunningInstance()
    {
        const qsizetype requests = m_server->requests().size();
        const Run tabs = cli({u"--search"_s, u"repo-0042"_s});
        QCOMPARE(tabs.status, 0);
        QCOMPARE(tabs.out, QByteArray("repo-0042\toctocat\thttps://github.com/octocat/repo-0042\n"));
        QVERIFY(tabs.err.isEmpty());

        const Run json = cli({u"--search=org-00"_s, u"--json"_s});
        QCOMPARE(json.status, 0);
        const QList<QByteArray> lines = json.out.trimmed().split('\n');
        QVERIFY(lines.size() >= 2);
        const QJsonObject first = QJsonDocument::fromJson(lines.first()).object();
        QCOMPARE(first.value(u"title"_s).toString(), u"org-000"_s);
        QCOMPARE(first.value(u"kind"_s).toString(), u"org"_s);
        QCOMPARE(first.value(u"url"_s).toString(), u"https://github.com/org-000"_s);
        QCOMPARE(first.value(u"private"_s).toBool(), false);
        QVERIFY(!first.contains(u"clone_https"_s));
        const QJsonObject repository =
            QJsonDocument::fromJson(cli({u"--search"_s, u"repo-0042"_s, u"--json"_s}).out.trimmed()).object();
        QCOMPARE(repository.value(u"clone_https"_s).toString(), u"https://github.com/octocat/repo-0042.git"_s);
        QCOMPARE(repository.value(u"clone_ssh"_s).toString(), u"git@github.com:octocat/repo-0042.git"_s);

        // The whole catalogue for launchers that filter themselves.
        QCOMPARE(cli({u"--search"_s, QString()}).out.count('\n'), 152);
        // A query far beyond any typed one (near the kernel's 128 KiB for one
        // argument) is capped, not refused.
        const Run huge = cli({u"--search"_s, QString(120000, u'r')});
        QCOMPARE(huge.status, 0);
        QVERIFY(huge.out.isEmpty());

        QCOMPARE(m_server->requests().size(), requests); // no network on the way
    }

    void commandLineOpens_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("status");
        QTest::newRow("a repository's page") << repo42 << 0;
        QTest::newRow("another host") << u"https://evil.example/octocat"_s << 1;
        QTest::newRow("user info hiding the host") << u"https://github.com@evil.example/x"_s << 1;
        QTest::newRow("a file") << u"file:///etc/passwd"_s << 1;
    }
    void commandLineOpens()
    {
        QFETCH(QString, url);
        QFETCH(int, status);
        const Run run = cli({u"--open"_s, url});
        QCOMPARE(run.status, status);
        if (status == 0)
            QTRY_COMPARE(opened(), QStringList{url});
        else
            QVERIFY(run.err.startsWith("velkarin: ") && run.err.count('\n') == 1);
        QTest::qWait(200);
        QCOMPARE(opened(), status == 0 ? QStringList{url} : QStringList{});
    }

    // Without a running instance the cache answers, and --open opens by itself.
    void commandLineWithoutAnInstance()
    {
        stopApp();
        const Run tabs = cli({u"--search"_s, u"repo-0042"_s});
        QCOMPARE(tabs.status, 0);
        QCOMPARE(tabs.out, QByteArray("repo-0042\toctocat\thttps://github.com/octocat/repo-0042\n"));
        QCOMPARE(cli({u"--open"_s, repo42}).status, 0);
        QTRY_COMPARE(opened(), QStringList{repo42});
        // Nothing was started to answer.
        QVERIFY(!m_bus.interface()->isServiceRegistered(service).value());
    }

    // Whoever owns our name answers --search: only pages the panel would open
    // are printed, whatever it sends.
    void commandLinePrintsOnlyOpenablePagesFromTheBus()
    {
        Impostor impostor;
        QVERIFY(m_bus.registerObject(path, &impostor, QDBusConnection::ExportAllSlots));
        QVERIFY(m_bus.registerService(service));
        const Run run = cli({u"--search"_s, u"x"_s});
        m_bus.unregisterService(service);
        m_bus.unregisterObject(path);
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, QByteArray("good\tacme\thttps://github.com/acme/good\n"));
    }

    // A mistyped terminal command is told so, with no display to fall back on.
    void commandLineMistakesNeedNoDisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("--open without a URL") << QStringList{u"--open"_s} << QByteArray("velkarin: --open takes a URL\n");
        QTest::newRow("--json alone") << QStringList{u"--json"_s} << QByteArray("velkarin: --json goes with --search\n");
        QTest::newRow("a Qt option after --search")
            << QStringList{u"--search"_s, u"x"_s, u"-reverse"_s} << QByteArray("velkarin: unknown option '-reverse'\n");
    }
    void commandLineMistakesNeedNoDisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, message);
        const Run run = cli(arguments);
        QCOMPARE(run.status, 2);
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.startsWith(message), run.err.constData());
    }

    // GNOME Shell asks by bus name; where Velkarin does not run, the bus starts
    // it from the installed service file, and the call that started it is
    // answered once it has launched.
    void theBusStartsVelkarinForALauncher()
    {
        QTemporaryDir services;
        QFile file(services.filePath(u"org.velkarin.Velkarin.service"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[D-BUS Service]\nName=org.velkarin.Velkarin\nExec=" VELKARIN_BINARY "\n");
        file.close();
        // What the started process inherits from the bus.
        qputenv("VELKARIN_GITHUB_API_URL", m_server->baseUrl().toUtf8());
        qputenv("VELKARIN_HOTKEY_BACKEND", "none");
        PrivateBus bus(services.path());
        QVERIFY(!bus.address().isEmpty());
        QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), u"activation"_s);
        QVERIFY(connection.isConnected());
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, gnome, u"GetInitialResultSet"_s);
        message.setArguments({QStringList{u"repo-0042"_s}});
        const QDBusMessage reply = connection.call(message, QDBus::Block, 30000);
        const uint pid = connection.interface()->servicePid(service).value();
        if (pid)
            ::kill(pid_t(pid), SIGTERM);
        QDBusConnection::disconnectFromBus(u"activation"_s);
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(reply.arguments().value(0).toStringList(), QStringList{repo42});
        QVERIFY(pid != 0);
    }

    void commandLineWithADamagedOrMissingCache_data()
    {
        QTest::addColumn<QByteArray>("cache"); // empty: no file
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("damaged") << QByteArray("[{\"id\": trunc") << QByteArray("(damaged)");
        QTest::newRow("missing") << QByteArray() << QByteArray("no catalogue yet");
    }
    void commandLineWithADamagedOrMissingCache()
    {
        QFETCH(QByteArray, cache);
        QFETCH(QByteArray, reason);
        QFile::remove(Cache::filePath());
        if (!cache.isEmpty()) {
            QFile file(Cache::filePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(cache);
        }
        const Run run = cli({u"--search"_s, u"repo"_s});
        QCOMPARE(run.status, 1);
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.count('\n') == 1 && run.err.contains(reason), run.err.constData());
    }
};

QTEST_MAIN(TestLaunchers)
#include "tst_launchers.moc"
