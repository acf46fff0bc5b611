// The application controller in-process, against the fake GitHub server and
// the session's real Secret Service.
#include "app/AppDelegate.h"
#include "CacheFixture.h"
#include "core/Cache.h"
#include "core/ItemJson.h"
#include "core/RecentItems.h"
#include "FakeClock.h"
#include "FakeGitHubServer.h"
#include "github/Keychain.h"
#include "github/PageValidators.h"
#include "StoredToken.h"
#include "UrlCatcher.h"
#include "ui/SearchPanel.h"
#include "ui/StatusMenu.h"
#include "ui/TokenPrompt.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <functional>

using namespace velkarin;
using namespace velkarin::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString testToken = u"ghp_app-tøken-for-tests"_s;

// A store that has already finished; Qt 6.6 renamed the call that makes one.
QFuture<TokenPrompt::StoreOutcome> storeFinished(TokenPrompt::StoreOutcome outcome)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    return QtFuture::makeReadyValueFuture(std::move(outcome));
#else
    return QtFuture::makeReadyFuture(std::move(outcome));
#endif
}

// What a modal token prompt showed, and what the test did with it.
struct PromptSeen {
    int count = 0;
    QString message;
    bool timerActiveWhileOpen = true;
    QString statusWhileOpen;
};

// Answers the next token prompt(s): `act` gets the dialog and closes it.
class PromptAnswerer : public QObject
{
public:
    PromptAnswerer(AppDelegate *app, std::function<void(TokenPrompt *)> act)
        : m_app(app)
        , m_act(std::move(act))
    {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            auto *prompt = qobject_cast<TokenPrompt *>(QApplication::activeModalWidget());
            if (!prompt || prompt == m_handled)
                return;
            m_handled = prompt;
            ++seen.count;
            seen.message = prompt->findChild<QLabel *>(u"tokenMessage"_s)->text();
            seen.timerActiveWhileOpen = m_app->scheduler().isIntervalRunning();
            seen.statusWhileOpen = m_app->statusMenu().statusLine();
            m_act(prompt);
        });
        m_poll.start(10);
    }
    PromptSeen seen;

private:
    AppDelegate *m_app;
    std::function<void(TokenPrompt *)> m_act;
    QTimer m_poll;
    QPointer<TokenPrompt> m_handled;
};

void cancel(TokenPrompt *prompt) { prompt->reject(); }

// What asks for a refresh while "Clear token" waits for the keyring.
enum class DuringClear { RefreshNow, Timer, AskedBefore };

std::function<void(TokenPrompt *)> typeAndSave(const QString &text)
{
    return [text](TokenPrompt *prompt) {
        prompt->findChild<QLineEdit *>(u"tokenField"_s)->setText(text);
        QTest::keyClick(prompt->findChild<QLineEdit *>(u"tokenField"_s), Qt::Key_Return);
    };
}

} // namespace

Q_DECLARE_METATYPE(DuringClear)

class TestAppDelegate : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir cacheDir;
    FakeGitHubServer m_emptyServer{QStringList{}}; // answers with no organisations and no repositories

    // `webBase` empty: the server's own address, like its API's.
    std::unique_ptr<AppDelegate> makeApp(const FakeGitHubServer &server, std::chrono::milliseconds timeout = 10s,
                                         Clock *clock = nullptr, const QString &webBase = {})
    {
        return std::make_unique<AppDelegate>(
            GitHubEndpoints(server.baseUrl(), webBase.isEmpty() ? server.baseUrl() : webBase),
            GitHubClient::Timeouts{.idle = timeout}, clock);
    }

    // Launched with no token and the prompt cancelled: the panel works from the
    // cache alone. A later prompt is not answered.
    std::unique_ptr<AppDelegate> launchedWithoutToken()
    {
        if (!m_emptyServer.isRunning())
            return nullptr;
        auto app = makeApp(m_emptyServer);
        PromptAnswerer answer(app.get(), cancel);
        app->launch();
        if (!QTest::qWaitFor([&answer] { return answer.seen.count == 1 && !QApplication::activeModalWidget(); },
                             10000))
            return nullptr;
        return app;
    }

    static bool waitForRefreshes(AppDelegate &app, QSignalSpy &spy, int count)
    {
        Q_UNUSED(app);
        return QTest::qWaitFor([&] { return spy.count() >= count; }, 20000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The clear's worker waits in one of its threads: a sync's keyring read needs another.
        QThreadPool::globalInstance()->setMaxThreadCount(std::max(QThreadPool::globalInstance()->maxThreadCount(), 4));
        qputenv("XDG_CACHE_HOME", cacheDir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", cacheDir.filePath(u"config"_s).toUtf8());
        qputenv("XDG_STATE_HOME", cacheDir.filePath(u"state"_s).toUtf8());
        qputenv("VELKARIN_HOTKEY_BACKEND", "none");
        QVERIFY2(test::storeToken(u"probe"_s), test::noKeyring);
    }

    void init()
    {
        QCOMPARE(Cache::save({}), Cache::SaveOutcome::Saved);
        QFile::remove(Cache::filePath());
        QCOMPARE(Keychain::clear(), Keychain::ClearOutcome::Cleared);
    }

    void cleanupTestCase() { QCOMPARE(Keychain::clear(), Keychain::ClearOutcome::Cleared); }

    void statusLineComesFromTheCacheBeforeAnyRequest_data()
    {
        QTest::addColumn<bool>("withCache");
        QTest::addColumn<QString>("status");
        QTest::newRow("3 repos and 1 org cached") << true << u"3 repos · 1 org"_s;
        QTest::newRow("no cache") << false << u"0 repos · 0 orgs"_s;
    }

    void statusLineComesFromTheCacheBeforeAnyRequest()
    {
        QFETCH(bool, withCache);
        QFETCH(QString, status);
        if (withCache)
            QCOMPARE(Cache::save(smallCatalogue()), Cache::SaveOutcome::Saved);
        QCOMPARE(Keychain::set(testToken), Keychain::StoreOutcome::Stored);
        FakeGitHubServer server({u"--hang"_s, u"/user/orgs"_s});
        QVERIFY(server.isRunning());
        FakeClock clock;
        auto app = makeApp(server, 1500ms, &clock);
        QSignalSpy finished(app.get(), &AppDelegate::refreshFinished);
        app->launch();
        QCOMPARE(app->statusMenu().statusLine(), status);
        QCOMPARE(app->viewModel().all().size(), withCache ? 4 : 0);
        QTRY_VERIFY(app->scheduler().isIntervalRunning());
        QCOMPARE(app->scheduler().intervalRemaining(), 1800s);
        // The hanging request times out: a failure that changes nothing.
        QVERIFY(waitForRefreshes(*app, finished, 1));
        QCOMPARE(app->statusMenu().statusLine(), status);
        QVERIFY(app->viewModel().hasToken());
    }

    void launchWithoutTokenPromptsBeforeTheTimerStarts()
    {
        FakeGitHubServer server({});
        QVERIFY(server.isRunning());
        auto app = makeApp(server);
        PromptAnswerer answer(app.get(), cancel);
        app->launch();
        QTRY_COMPARE(answer.seen.count, 1);
        QCOMPARE(answer.seen.message,
                 u"Paste a GitHub token to begin."_s);
        QVERIFY(!answer.seen.timerActiveWhileOpen);
        QCOMPARE(answer.seen.statusWhileOpen, u"No token set"_s);
        QTRY_VERIFY(app->scheduler().isIntervalRunning());
        QCOMPARE(app->statusMenu().statusLine(), u"No token set"_s);
        QVERIFY(!app->viewModel().hasToken());
        QVERIFY(server.requests().isEmpty());
    }

    void refreshOutcomes_data()
    {
        QTest::addColumn<QStringList>("serverArgs");
        QTest::addColumn<int>("prompts");
        QTest::newRow("status 500 changes nothing, silently") << QStringList{u"--status"_s, u"/user/orgs"_s, u"500"_s} << 0;
        QTest::newRow("status 403 on page 2 changes nothing") << QStringList{u"--repos"_s, u"150"_s, u"--status"_s, u"/user/repos?page=2"_s, u"403"_s} << 0;
        QTest::newRow("object body changes nothing") << QStringList{u"--object-body"_s, u"/user/repos"_s} << 0;
        QTest::newRow("401 asks for a new token") << QStringList{u"--status"_s, u"/user/orgs"_s, u"401"_s} << 1;
    }

    void refreshOutcomes()
    {
        QFETCH(QStringList, serverArgs);
        QFETCH(int, prompts);
        QCOMPARE(Cache::save(smallCatalogue()), Cache::SaveOutcome::Saved);
        const QByteArray before = cacheBytes();
        QCOMPARE(Keychain::set(testToken), Keychain::StoreOutcome::Stored);
        FakeGitHubServer server(serverArgs);
        QVERIFY(server.isRunning());
        auto app = makeApp(server);
        QSignalSpy finished(app.get(), &AppDelegate::refreshFinished);
        PromptAnswerer answer(app.get(), cancel);
        app->launch();
        QVERIFY(waitForRefreshes(*app, finished, 1));
        QTRY_COMPARE(answer.seen.count, prompts);
        QTest::qWait(50);
        QCOMPARE(answer.seen.count, prompts);
        if (prompts)
            QVERIFY(answer.seen.message.startsWith(u"Token invalid or expired."_s));
        QCOMPARE(app->statusMenu().statusLine(), u"3 repos · 1 org"_s);
        QCOMPARE(app->viewModel().all(), smallCatalogue());
        QVERIFY(app->viewModel().hasToken());
        QCOMPARE(cacheBytes(), before);
        QVERIFY(test::storedToken() == testToken);
    }

    // Each note shows in the tray's tooltip and in the panel's footer, and
    // goes with the first refresh that no longer has its condition.
    void notesAppearAndClear_data()
    {
        QTest::addColumn<QStringList>("serverArgs");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("tipLine");
        QTest::addColumn<bool>("link");
        QTest::addColumn<QString>("statusAfter");
        const QString sso = u"2 organisations hide their repositories until this token is authorised for single "
                            "sign-on: org-000, org-001"_s;
        const QString cap = u"Catalogue capped: showing the 2,500 most recently pushed repositories"_s;
        QTest::newRow("502 on the second page")
            << QStringList{u"--repos"_s, u"150"_s, u"--status"_s, u"/user/repos?page=2"_s, u"502"_s}
            << u"GitHub answered 502 — catalogue from "_s
            << u"Velkarin — 3 repos · 1 org — last refresh failed just now: GitHub answered 502"_s << false
            << u"150 repos · 0 orgs"_s;
        QTest::newRow("organisations hidden by single sign-on")
            << QStringList{u"--orgs"_s, u"2"_s, u"--repos"_s, u"150"_s, u"--sso"_s, u"/user/repos"_s,
                           u"9000000,9000001"_s}
            << sso << sso << true << u"150 repos · 2 orgs"_s;
        QTest::newRow("a full 25th page")
            << QStringList{u"--capped"_s, u"--repos-later"_s, u"150"_s} << cap << cap << false
            << u"150 repos · 0 orgs"_s;
    }
    void notesAppearAndClear()
    {
        QFETCH(QStringList, serverArgs);
        QFETCH(QString, note);
        QFETCH(QString, tipLine);
        QFETCH(bool, link);
        QFETCH(QString, statusAfter);
        QCOMPARE(Cache::save(smallCatalogue()), Cache::SaveOutcome::Saved);
        QCOMPARE(Keychain::set(testToken), Keychain::StoreOutcome::Stored);
        QTemporaryDir dir;
        const QString cleared = dir.filePath(u"cleared"_s);
        FakeGitHubServer server(serverArgs + QStringList{u"--until"_s, cleared});
        QVERIFY(server.isRunning());
        auto app = makeApp(server);
        QSignalSpy finished(app.get(), &AppDelegate::refreshFinished);
        app->launch();
        QVERIFY(waitForRefreshes(*app, finished, 1));

        const QString tip = app->statusMenu().toolTip();
        QVERIFY2(tip.split(u'\n').contains(tipLine), qPrintable(tip));
        app->showPanel();
        const QList<PanelNote> &notes = app->viewModel().notes();
        QCOMPARE(notes.size(), 1);
        QVERIFY2(notes[0].text.startsWith(note), qPrintable(notes[0].text));
        QCOMPARE(notes[0].link, link ? QUrl(server.baseUrl() + u"/settings/tokens"_s) : QUrl());
        const QList<QLabel *> labels = app->panel()->findChildren<QLabel *>(u"note"_s);
        QCOMPARE(labels.size(), 1);
        QVERIFY(labels[0]->isVisible());
        QVERIFY(labels[0]->text().contains(note.toHtmlEscaped()));
        const int tallerBy = app->panel()->height();
        app->hidePanel();

        QFile(cleared).open(QIODevice::WriteOnly);
        app->refresh();
        QVERIFY(waitForRefreshes(*app, finished, 2));
        QCOMPARE(app->statusMenu().statusLine(), statusAfter);
        QCOMPARE(app->statusMenu().toolTip(), u"Velkarin — "_s + statusAfter);
        QVERIFY(app->viewModel().notes().isEmpty());
        app->showPanel();
        QVERIFY(app->panel()->findChildren<QLabel *>(u"note"_s).isEmpty());
        QVERIFY(app->panel()->height() < tallerBy);
    }

    // The General settings change the panel at once, without a sync, and are
    // there again after a restart; back at the defaults everything shows as before.
    void settingsApplyAtOnceAndSurviveARestart()
    {
        const auto cleanUp = qScopeGuard([] {
            QFile::remove(AccountList::filePath());
            QFile::remove(RecentItems::filePath());
        });
        using M = Item::Mark;
        Items items = smallCatalogue();
        items[1] = items[1].withMarks(M::Archived);
        items[2] = items[2].withMarks(M::Fork | M::Archived);
        QCOMPARE(Cache::save(items), Cache::SaveOutcome::Saved);
        QCOMPARE(Keychain::set(testToken), Keychain::StoreOutcome::Stored);
        FakeGitHubServer server({u"--hang"_s, u"/user/orgs"_s});
        QVERIFY(server.isRunning());
        test::UrlCatcher browser({u"https"_s});
        FakeClock clock;
        Preferences chosen;
        chosen.hideArchived = true;
        chosen.recentFirst = true;
        {
            auto app = makeApp(server, 1500ms, &clock, u"https://github.com"_s);
            QSignalSpy finished(app.get(), &AppDelegate::refreshFinished);
            app->launch();
            QCOMPARE(app->viewModel().all(), items);
            QCOMPARE(app->statusMenu().statusLine(), u"3 repos · 1 org"_s);
            app->setPreferences(chosen);
            QCOMPARE(app->viewModel().all(), (Items{items[0], items[3]}));
            QCOMPARE(app->statusMenu().statusLine(), u"3 repos · 1 org · 2 hidden"_s);
            // What is opened comes first on an empty query; a page that is no item is not kept.
            app->viewModel().openLink(QUrl(items[3].url()));
            app->viewModel().openLink(QUrl(u"https://github.com/bob/r2/issues"_s));
            QCOMPARE(browser.urls.size(), 2);
            QCOMPARE(app->viewModel().results().first(), items[3]);
            QCOMPARE(app->viewModel().recentCount(), 1);
            QVERIFY(waitForRefreshes(*app, finished, 1));
        }
        QCOMPARE(AccountList::load().preferences(), chosen);
        QVERIFY(QFile::exists(RecentItems::filePath()));
        {
            auto app = makeApp(server, 1500ms, &clock, u"https://github.com"_s);
            QSignalSpy finished(app.get(), &AppDelegate::refreshFinished);
            app->launch();
            QCOMPARE(app->preferences(), chosen);
            QCOMPARE(app->viewModel().all(), (Items{items[0], items[3]}));
            QCOMPARE(app->viewModel().recentCount(), 1);
            app->forgetRecent();
            QCOMPARE(app->viewModel().recentCount(), 0);
            QVERIFY(!QFile::exists(RecentItems::filePath()));
            // Remembering off: nothing opened is kept.
            Preferences off = chosen;
            off.rememberRecent = false;
            app->setPreferences(off);
            app->viewModel().openLink(QUrl(items[3].url()));
            QVERIFY(!QFile::exists(RecentItems::filePath()));
            app->setPreferences(Preferences());
            QCOMPARE(app->viewModel().all(), items);
            QCOMPARE(app->statusMenu().statusLine(), u"3 repos · 1 org"_s);
            QVERIFY(waitForRefreshes(*app, finished, 1));
        }
    }

    // A settings file others may write is not used, and a tick box never
    // replaces it (with the accounts it lists): the setting lasts the session.
    void settingsNeverReplaceAnUnusableFile()
    {
        const auto cleanUp = qScopeGuard([] { QFile::remove(AccountList::filePath()); });
        QVERIFY(QDir().mkpath(QFileInfo(AccountList::filePath()).absolutePath()));
        const QByteArray listed = "{\"version\":1,\"accounts\":[{\"id\":\"default\",\"api\":\"https://api.github.com\","
                                  "\"web\":\"https://github.com\"},{\"id\":\"b2\",\"api\":\"https://ghe.example.com/api/v3\","
                                  "\"web\":\"https://ghe.example.com\"}]}";
        QFile file(AccountList::filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(listed);
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup));
        auto app = makeApp(m_emptyServer);
        QVERIFY(app->accounts().isFallback());
        Preferences chosen;
        chosen.hideForks = true;
        app->setPreferences(chosen);
        QCOMPARE(app->preferences(), chosen);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), listed);
    }

    // Turning starred repositories on syncs them at once: the account's own
    // first (its starred ones marked), then the others; turning them off takes
    // them and their files away without a sync.
    void starredRepositoriesComeAndGo()
    {
        const auto cleanUp = qScopeGuard([] { QFile::remove(AccountList::filePath()); });
        QCOMPARE(Keychain::set(testToken), Keychain::StoreOutcome::Stored);
        // Star 0 is the user's own repository 0; stars 1 and 2 are others'.
        FakeGitHubServer server({u"--repos"_s, u"4"_s, u"--stars"_s, u"3"_s});
        QVERIFY(server.isRunning());
        auto app = makeApp(server);
        QSignalSpy finished(app.get(), &AppDelegate::refreshFinished);
        app->launch();
        QVERIFY(waitForRefreshes(*app, finished, 1));
        const Items own = app->viewModel().all();
        QCOMPARE(own.size(), 4);
        QVERIFY(std::none_of(own.cbegin(), own.cend(), [](const Item &item) { return item.isStarred(); }));
        const auto starredAsked = [&server] {
            const QList<QJsonObject> requests = server.requests();
            return std::any_of(requests.cbegin(), requests.cend(), [](const QJsonObject &request) {
                return request.value("path"_L1).toString().startsWith("/user/starred"_L1);
            });
        };
        QVERIFY(!starredAsked());

        Preferences preferences;
        preferences.includeStarred = true;
        app->setPreferences(preferences);
        QVERIFY(waitForRefreshes(*app, finished, 2));
        QVERIFY(starredAsked());
        const Items withStars = app->viewModel().all();
        QCOMPARE(withStars.size(), 6);
        // The account's own in their order, the one it starred marked; then the two others'.
        for (qsizetype i = 0; i < own.size(); ++i) {
            QCOMPARE(withStars.at(i).url(), own.at(i).url());
            QCOMPARE(withStars.at(i).isStarred(), own.at(i).title() == u"repo-0000"_s);
        }
        QVERIFY(withStars.at(4).isStarred() && withStars.at(5).isStarred());
        QVERIFY(QFile::exists(Cache::starredFilePath(u"default"_s)));
        QCOMPARE(Cache::load(), own); // its own file holds its own alone

        app->setPreferences(Preferences());
        QCOMPARE(app->viewModel().all(), own);
        QVERIFY(!QFile::exists(Cache::starredFilePath(u"default"_s)));
        QVERIFY(!QFile::exists(PageValidators::starredFilePath(u"default"_s)));
    }

    void successfulRefreshReplacesCatalogueAndStatus()
    {
        QCOMPARE(Cache::save(smallCatalogue()), Cache::SaveOutcome::Saved);
        QCOMPARE(Keychain::set(testToken), Keychain::StoreOutcome::Stored);
        FakeGitHubServer server({u"--orgs"_s, u"2"_s, u"--repos"_s, u"130"_s});
        QVERIFY(server.isRunning());
        auto app = makeApp(server);
        QSignalSpy finished(app.get(), &AppDelegate::refreshFinished);
        app->launch();
        QVERIFY(waitForRefreshes(*app, finished, 1));
        QCOMPARE(app->statusMenu().statusLine(), u"130 repos · 2 orgs"_s);
        QCOMPARE(app->viewModel().all(), Cache::load());
        const QJsonObject first = server.requests().first();
        QVERIFY(first.value("authorization"_L1).toObject().value("token_sha256"_L1).toString()
                == FakeGitHubServer::tokenHash(testToken));
    }

    void overlappingRefreshesBothComplete()
    {
        QCOMPARE(Keychain::set(testToken), Keychain::StoreOutcome::Stored);
        FakeGitHubServer server({u"--orgs"_s, u"3"_s, u"--repos"_s, u"120"_s, u"--slow"_s, u"/user/repos?page=1"_s, u"0.3"_s});
        QVERIFY(server.isRunning());
        auto app = makeApp(server);
        QSignalSpy finished(app.get(), &AppDelegate::refreshFinished);
        app->launch();
        app->refresh();
        QVERIFY(waitForRefreshes(*app, finished, 2));
        QCOMPARE(server.requestPaths().count(u"/user/orgs?per_page=100"_s), 2);
        QCOMPARE(app->statusMenu().statusLine(), u"120 repos · 3 orgs"_s);
        QCOMPARE(app->viewModel().all(), Cache::load());
    }

    void clearedTokenEmptiesEverythingAndNextRefreshIsSilent()
    {
        QCOMPARE(Cache::save(smallCatalogue()), Cache::SaveOutcome::Saved);
        QCOMPARE(Keychain::set(testToken), Keychain::StoreOutcome::Stored);
        FakeGitHubServer server({u"--hang"_s, u"/user/orgs"_s});
        QVERIFY(server.isRunning());
        auto app = makeApp(server, 1000ms);
        QSignalSpy finished(app.get(), &AppDelegate::refreshFinished);
        app->launch();
        QVERIFY(waitForRefreshes(*app, finished, 1));
        const int requestsBefore = int(server.requests().size());

        QSignalSpy cleared(app.get(), &AppDelegate::tokenCleared);
        app->clearTokenClicked();
        QVERIFY(cleared.wait());
        QCOMPARE(cleared.first().first().toBool(), true);
        QCOMPARE(app->statusMenu().statusLine(), u"No token set"_s);
        QVERIFY(app->viewModel().all().isEmpty());
        QVERIFY(!app->viewModel().hasToken());
        QCOMPARE(Keychain::read(Keychain::Unlock::DontAsk).lookup, Keychain::Lookup::Absent);
        QVERIFY(!QFile::exists(Cache::filePath()));

        PromptAnswerer answer(app.get(), cancel);
        app->refresh(); // what the timer does
        QVERIFY(waitForRefreshes(*app, finished, 2));
        QTest::qWait(50);
        QCOMPARE(answer.seen.count, 0);
        QCOMPARE(app->statusMenu().statusLine(), u"No token set"_s);
        QCOMPARE(server.requests().size(), requestsBefore);
    }

    void clearDuringSyncKeepsTheClearedState()
    {
        QCOMPARE(Keychain::set(testToken), Keychain::StoreOutcome::Stored);
        FakeGitHubServer server({u"--repos"_s, u"20"_s, u"--slow"_s, u"/user/repos?page=1"_s, u"0.8"_s});
        QVERIFY(server.isRunning());
        auto app = makeApp(server);
        QSignalSpy finished(app.get(), &AppDelegate::refreshFinished);
        app->launch();
        QTRY_VERIFY(!server.requests().isEmpty()); // the sync is under way
        QSignalSpy cleared(app.get(), &AppDelegate::tokenCleared);
        app->clearTokenClicked();
        QVERIFY(cleared.wait());
        QVERIFY(waitForRefreshes(*app, finished, 1));
        QCOMPARE(app->statusMenu().statusLine(), u"No token set"_s);
        QVERIFY(app->viewModel().all().isEmpty());
        QVERIFY(!app->viewModel().hasToken());
        QVERIFY(!QFile::exists(Cache::filePath()));
    }

    // While "Clear token" waits for the keyring (its unlock prompt, say), a
    // refresh is asked for, and the launch's sync is still under way; both
    // would end after the clear. Once every sync has ended, nothing of the
    // old account is on disk or on screen.
    void clearLeavesNothingWhateverRunsMeanwhile_data()
    {
        QTest::addColumn<DuringClear>("trigger");
        QTest::newRow("Refresh now during the clear") << DuringClear::RefreshNow;
        QTest::newRow("the half-hourly timer during the clear") << DuringClear::Timer;
        QTest::newRow("a refresh asked for before the clear, queued") << DuringClear::AskedBefore;
    }
    void clearLeavesNothingWhateverRunsMeanwhile()
    {
        QFETCH(DuringClear, trigger);
        QCOMPARE(Cache::save(smallCatalogue()), Cache::SaveOutcome::Saved);
        PageValidators::save({{u"/user/orgs?per_page=100"_s, "W/\"orgs\"", 1, {}, std::nullopt}}, smallCatalogue(),
                             PageValidators::Binding{});
        QVERIFY(QFile::exists(PageValidators::filePath()));
        QCOMPARE(Keychain::set(testToken), Keychain::StoreOutcome::Stored);
        QTemporaryDir dir;
        const QString release = dir.filePath(u"release"_s);
        // Every request with the token waits at the server until the test lets it go.
        FakeGitHubServer server({u"--orgs"_s, u"1"_s, u"--repos"_s, u"7"_s, u"--hold-token"_s,
                                 FakeGitHubServer::tokenHash(testToken), release});
        QVERIFY(server.isRunning());
        FakeClock clock;
        auto app = makeApp(server, 10s, &clock);
        // The keyring answers Clear when the test says so, as after an unlock prompt.
        const auto keyringAnswers = std::make_shared<QSemaphore>();
        app->setKeyringClear([keyringAnswers] {
            keyringAnswers->acquire();
            return Keychain::clear();
        });
        QSignalSpy finished(app.get(), &AppDelegate::refreshFinished);
        app->launch();
        QTRY_VERIFY(!server.requests().isEmpty()); // the launch's sync is held at the server
        QTRY_VERIFY(app->scheduler().isIntervalRunning());
        if (trigger == DuringClear::AskedBefore)
            app->refresh();

        QSignalSpy cleared(app.get(), &AppDelegate::tokenCleared);
        app->clearTokenClicked();
        if (trigger == DuringClear::RefreshNow)
            app->refreshNowClicked();
        else if (trigger == DuringClear::Timer)
            clock.advance(AppDelegate::refreshInterval);
        // A sync started now has read the token once no worker but the clear's is busy.
        QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 1);
        keyringAnswers->release();
        QVERIFY(cleared.wait());
        QCOMPARE(cleared.first().first().toBool(), true);

        QFile(release).open(QIODevice::WriteOnly); // what was held ends now, after the clear
        app->refresh();
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() >= 2 && !app->scheduler().isSyncing(), 20000);
        QVERIFY(!QFile::exists(Cache::filePath()));
        QVERIFY(!QFile::exists(PageValidators::filePath()));
        QVERIFY(app->viewModel().all().isEmpty());
        QVERIFY(!app->viewModel().hasToken());
        QCOMPARE(app->statusMenu().statusLine(), u"No token set"_s);
        app->showPanel();
        QVERIFY(app->viewModel().all().isEmpty());
        QCOMPARE(Keychain::read(Keychain::Unlock::DontAsk).lookup, Keychain::Lookup::Absent);
    }

    void failedRefreshesDoNotStackPrompts()
    {
        QCOMPARE(Keychain::set(testToken), Keychain::StoreOutcome::Stored);
        FakeGitHubServer server({u"--status"_s, u"/user/orgs"_s, u"401"_s});
        QVERIFY(server.isRunning());
        auto app = makeApp(server);
        QSignalSpy finished(app.get(), &AppDelegate::refreshFinished);
        QTimer closer;
        PromptAnswerer answer(app.get(), [&](TokenPrompt *prompt) {
            // A second refresh fails the same way while this prompt is open.
            app->refresh();
            connect(&closer, &QTimer::timeout, prompt, [&finished, prompt] {
                if (finished.count() >= 2)
                    prompt->reject();
            });
            closer.start(10);
        });
        app->launch();
        QTRY_COMPARE(finished.count(), 2);
        QTest::qWait(100);
        QCOMPARE(answer.seen.count, 1);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void tokenPromptSave_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("stores");
        QTest::newRow("spaces and a line break are trimmed") << u"  ghp_trim-me \n"_s << true;
        QTest::newRow("non-breaking space and tab trimmed") << u"\u00a0\tghp_trim-me\u2028"_s << true;
        QTest::newRow("blank save stores nothing") << u"   \n\t"_s << false;
        QTest::newRow("empty save stores nothing") << QString() << false;
    }

    void tokenPromptSave()
    {
        QFETCH(QString, typed);
        QFETCH(bool, stores);
        QCOMPARE(Keychain::set(u"ghp_earlier"_s), Keychain::StoreOutcome::Stored);
        FakeGitHubServer server({u"--repos"_s, u"2"_s});
        QVERIFY(server.isRunning());
        auto app = makeApp(server);
        QSignalSpy finished(app.get(), &AppDelegate::refreshFinished);
        app->launch();
        QVERIFY(waitForRefreshes(*app, finished, 1));
        const qsizetype requestsBefore = server.requests().size();

        PromptAnswerer answer(app.get(), typeAndSave(typed));
        app->setTokenClicked();
        QCOMPARE(answer.seen.count, 1);
        QVERIFY(answer.seen.message.startsWith(u"Paste a new token for "_s));
        if (stores) {
            QVERIFY(test::storedToken() == u"ghp_trim-me"_s);
            QVERIFY(waitForRefreshes(*app, finished, 2));
            QVERIFY(server.requests().last().value("authorization"_L1).toObject().value("token_sha256"_L1).toString()
                    == FakeGitHubServer::tokenHash(u"ghp_trim-me"_s));
        } else {
            QTest::qWait(100);
            QVERIFY(test::storedToken() == u"ghp_earlier"_s);
            QCOMPARE(finished.count(), 1);
            QCOMPARE(server.requests().size(), requestsBefore);
        }
    }

    void tokenPromptSaysWhyStoringFailed()
    {
        int calls = 0;
        QList<QUrl> opened;
        TokenPrompt prompt(u"Paste."_s, QUrl(u"https://github.com/settings/tokens/new"_s),
                           [&calls](const QString &) {
                               ++calls;
                               return storeFinished(TokenPrompt::StoreOutcome{
                                   TokenPrompt::StoreOutcome::State::Failed,
                                   u"no keyring (Secret Service) is running on this desktop."_s});
                           },
                           [&opened](const QUrl &url) { opened << url; });
        prompt.show();
        prompt.findChild<QPushButton *>(u"tokenPageLink"_s)->click();
        QCOMPARE(opened, QList<QUrl>{QUrl(u"https://github.com/settings/tokens/new"_s)});
        QVERIFY(prompt.isVisible()); // the link leaves the dialog open
        prompt.findChild<QLineEdit *>(u"tokenField"_s)->setText(u"ghp_x"_s);
        QTest::keyClick(prompt.findChild<QLineEdit *>(u"tokenField"_s), Qt::Key_Return);
        QCOMPARE(calls, 1);
        auto *error = prompt.findChild<QLabel *>(u"tokenError"_s);
        QTRY_VERIFY(!error->isHidden());
        QVERIFY(prompt.isVisible());
        QVERIFY(!prompt.stored());
        QCOMPARE(error->text(), u"The token could not be saved: no keyring (Secret Service) is running on this desktop."_s);
        QCOMPARE(prompt.findChild<QLineEdit *>(u"tokenField"_s)->echoMode(), QLineEdit::Password);
    }

    void tokenWithInnerWhiteSpaceOrControlsIsRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("CR LF and a header inside") << u"abc\r\nX-Injected: yes"_s;
        QTest::newRow("line feed inside") << u"ghp_ab\ncd"_s;
        QTest::newRow("space inside") << u"ghp_ab cd"_s;
        QTest::newRow("tab inside") << u"ghp_ab\tcd"_s;
        QTest::newRow("NUL inside") << u"ghp_ab"_s + QChar(0) + u"cd"_s;
        QTest::newRow("DEL inside") << u"ghp_ab\x7f" u"cd"_s;
        QTest::newRow("C1 control inside") << u"ghp_ab\u0085cd"_s;
    }

    void tokenWithInnerWhiteSpaceOrControlsIsRefused()
    {
        QFETCH(QString, typed);
        int calls = 0;
        TokenPrompt prompt(u"Paste."_s, QUrl(), [&calls](const QString &) {
            ++calls;
            return storeFinished(TokenPrompt::StoreOutcome{TokenPrompt::StoreOutcome::State::Stored, {}});
        }, {});
        prompt.show();
        auto *field = prompt.findChild<QLineEdit *>(u"tokenField"_s);
        field->setText(typed);
        QTest::keyClick(field, Qt::Key_Return);
        QTest::qWait(20);
        QCOMPARE(calls, 0); // nothing stored
        QVERIFY(prompt.isVisible());
        auto *error = prompt.findChild<QLabel *>(u"tokenError"_s);
        QVERIFY(!error->isHidden());
        QCOMPARE(error->text(), u"A token has no spaces, line breaks or control characters inside; paste it again."_s);
    }

    void syncUnderAnOlderTokenTouchesNothing_data()
    {
        QTest::addColumn<QStringList>("oldSyncAnswer");
        QTest::newRow("old sync succeeds last") << QStringList();
        QTest::newRow("old sync ends in 401 after the clear") << QStringList{u"--status"_s, u"/user/orgs"_s, u"401"_s};
    }

    void syncUnderAnOlderTokenTouchesNothing()
    {
        QFETCH(QStringList, oldSyncAnswer);
        const QString oldToken = u"ghp_old-generation-token"_s;
        const QString newToken = u"ghp_new-generation-token"_s;
        QCOMPARE(Keychain::set(oldToken), Keychain::StoreOutcome::Stored);
        QTemporaryDir dir;
        const QString release = dir.filePath(u"release-old"_s);
        const QStringList args{u"--orgs"_s, u"1"_s, u"--repos"_s, u"7"_s, u"--hold-token"_s,
                               FakeGitHubServer::tokenHash(oldToken), release};
        // With a 401 rule every token fails, so that row only clears; the other also saves a new token.
        const bool saveNew = oldSyncAnswer.isEmpty();
        FakeGitHubServer oldServer(args + oldSyncAnswer);
        QVERIFY(oldServer.isRunning());
        auto app = makeApp(oldServer);
        QSignalSpy finished(app.get(), &AppDelegate::refreshFinished);
        PromptAnswerer answer(app.get(), typeAndSave(newToken));
        app->launch();
        QTRY_VERIFY(!oldServer.requests().isEmpty()); // sync A is held at the server

        QSignalSpy cleared(app.get(), &AppDelegate::tokenCleared);
        app->clearTokenClicked();
        QVERIFY(cleared.wait());
        if (saveNew) {
            app->setTokenClicked(); // the answerer saves the new token; sync B starts
            QCOMPARE(answer.seen.count, 1);
            QVERIFY(waitForRefreshes(*app, finished, 1)); // B, with the new token, is not held
            QCOMPARE(app->statusMenu().statusLine(), u"7 repos · 1 org"_s);
        }
        const QByteArray afterNewSync = cacheBytes();
        const Items catalogue = app->viewModel().all();

        QFile(release).open(QIODevice::WriteOnly); // A may finish now, last
        QVERIFY(waitForRefreshes(*app, finished, saveNew ? 2 : 1));
        QTest::qWait(100);
        QCOMPARE(answer.seen.count, saveNew ? 1 : 0); // no "Token invalid or expired." for the old token
        QCOMPARE(cacheBytes(), afterNewSync);
        QCOMPARE(app->viewModel().all(), catalogue);
        QCOMPARE(app->viewModel().hasToken(), saveNew);
    }

    void tokenPageUrl()
    {
        QCOMPARE(AppDelegate::tokenPageUrlFor(u"https://github.com"_s).toString(),
                 u"https://github.com/settings/tokens/new?scopes=repo,read:org&description=Velkarin"_s);
        QCOMPARE(AppDelegate::tokenPageUrlFor(u"https://ghe.example.com"_s).toString(),
                 u"https://ghe.example.com/settings/tokens/new?scopes=repo,read:org&description=Velkarin"_s);
    }

    void statusMenuEntries()
    {
        StatusMenu menu(u"org.velkarin.Velkarin-symbolic"_s);
        QStringList texts;
        QStringList shortcuts;
        QAction *setUp = nullptr;
        for (QAction *action : menu.menu()->actions()) {
            if (action->text().startsWith(u"Set up Ctrl+Super+G"_s))
                setUp = action;
            if (!action->isVisible())
                continue;
            const QStringList parts = action->text().replace(u"&&"_s, u"&"_s).split(u'\t');
            texts << (action->isSeparator() ? u"--"_s : parts.first());
            shortcuts << (parts.size() > 1 ? parts[1] : action->shortcut().toString(QKeySequence::PortableText));
        }
        QCOMPARE(texts, (QStringList{u"Velkarin"_s, u"--"_s, u"Search repos & orgs"_s, u"Refresh now"_s, u"--"_s,
                                     u"Accounts…"_s, u"Set GitHub token…"_s, u"Clear token"_s, u"--"_s, u"Check for Updates…"_s,
                                     u"--"_s, u"Quit Velkarin"_s}));
        // The hot key is named only once it is bound, in the desktop's words.
        QCOMPARE(shortcuts[2], QString());
        QCOMPARE(menu.menu()->actions().at(2)->text(), u"Search repos && orgs"_s);
        menu.setHotKeyText(u"Ctrl+Meta+G"_s);
        QCOMPARE(menu.menu()->actions().at(2)->text(), u"Search repos && orgs\tCtrl+Meta+G"_s);
        menu.setHotKeyText(QString());
        QCOMPARE(menu.menu()->actions().at(2)->text(), u"Search repos && orgs"_s);
        // Offered only where the desktop can keep a shortcut for us and gave us none.
        QVERIFY(setUp && !setUp->isVisible());
        menu.setHotKeySetupOffered(true);
        QVERIFY(setUp->isVisible());
        QCOMPARE(menu.menu()->actions().indexOf(setUp), 3);
        QCOMPARE(shortcuts[3], u"Ctrl+R"_s);
        QCOMPARE(shortcuts[11], u"Ctrl+Q"_s);
        QVERIFY(!menu.menu()->actions().first()->isEnabled());
    }

    // Ctrl+Q quits from the token prompt and from the panel, through the tray
    // menu's one "Quit Velkarin" action.
    void ctrlQQuitsFromEveryWindow()
    {
        FakeGitHubServer server({});
        QVERIFY(server.isRunning());
        auto app = makeApp(server);
        int quits = 0;
        PromptAnswerer answer(app.get(), [&app, &quits](TokenPrompt *prompt) {
            // The tray menu exists once the launch shows the prompt.
            connect(&app->statusMenu(), &StatusMenu::quitRequested, prompt, [&quits] { ++quits; });
            QVERIFY(QTest::qWaitForWindowActive(prompt));
            QTest::keyClick(prompt, Qt::Key_Q, Qt::ControlModifier);
            QCOMPARE(quits, 1);
            prompt->reject();
        });
        app->launch(); // no token: the prompt
        QTRY_COMPARE(answer.seen.count, 1);
        QCOMPARE(quits, 1);

        connect(&app->statusMenu(), &StatusMenu::quitRequested, this, [&quits] { ++quits; });
        app->showPanel();
        QVERIFY(QTest::qWaitForWindowActive(app->panel()));
        QTest::keyClick(app->panel(), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quits, 2);
    }

    // Damaged by another program: nothing is shown from it, one line says so,
    // and the file stays for the next sync to replace.
    void damagedCacheIsLoggedAndLeftInPlace()
    {
        QCOMPARE(Cache::save({}), Cache::SaveOutcome::Saved);
        {
            QFile file(Cache::filePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[{\"truncated");
        }
        QTest::ignoreMessage(QtWarningMsg,
                             "Velkarin: the saved catalogue is not used (damaged); the next sync replaces it");
        const auto app = launchedWithoutToken();
        QVERIFY(app);
        QVERIFY(app->viewModel().all().isEmpty());
        QCOMPARE(cacheBytes(), "[{\"truncated");
    }

    // A show re-reads the cache only when the file is another one than the
    // catalogue in hand came from: same content or not, in place or replaced.
    void panelShowReadsTheCacheOnlyWhenTheFileChanged()
    {
        QCOMPARE(Cache::save(smallCatalogue()), Cache::SaveOutcome::Saved);
        const auto app = launchedWithoutToken();
        QVERIFY(app);
        SearchVM &vm = app->viewModel();
        const auto show = [&app] {
            app->hidePanel();
            app->showPanel();
        };
        show();
        QCOMPARE(vm.all(), smallCatalogue());

        // What is in hand stays while the file is the same (a sync whose save
        // failed keeps what it brought).
        Items inHand = smallCatalogue();
        inHand.removeLast();
        vm.setItems(inHand);
        show();
        QCOMPARE(vm.all(), inHand);

        QCOMPARE(Cache::save(smallCatalogue()), Cache::SaveOutcome::Saved); // replaced, same content
        show();
        QCOMPARE(vm.all(), smallCatalogue());

        vm.setItems(inHand);
        {
            // Rewritten in place by another program: same inode, same size, a later time.
            const QByteArray bytes = cacheBytes();
            QFile file(Cache::filePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(5), QFileDevice::FileModificationTime);
        }
        show();
        QCOMPARE(vm.all(), smallCatalogue());

        QVERIFY(QFile::remove(Cache::filePath()));
        show();
        QVERIFY(vm.all().isEmpty());
    }

    void panelShowResetsAndToggleHides()
    {
        QCOMPARE(Cache::save(smallCatalogue()), Cache::SaveOutcome::Saved);
        const auto app = launchedWithoutToken();
        QVERIFY(app);
        SearchVM &vm = app->viewModel();
        QVERIFY(!app->panel());

        app->showPanel();
        SearchPanel *panel = app->panel();
        QVERIFY(panel && panel->isVisible());
        QCOMPARE(vm.focusTick(), 1);
        QVERIFY(!vm.hasToken());
        vm.setQuery(u"r1"_s);

        // A new cache is read again at the next show. The token's presence is
        // not: it is known from our own Save and Clear, and the keyring may be slow.
        QCOMPARE(Keychain::set(testToken), Keychain::StoreOutcome::Stored);
        Items bigger = smallCatalogue();
        bigger << Item(u"x"_s, Kind::Repo, u"x"_s, u"y"_s, u"https://github.com/y/x"_s, false, std::nullopt);
        QCOMPARE(Cache::save(bigger), Cache::SaveOutcome::Saved);
        app->showPanel();
        QCOMPARE(app->panel(), panel); // built once
        QVERIFY(panel->isVisible());
        QCOMPARE(vm.query(), QString());
        QCOMPARE(vm.focusTick(), 2);
        QVERIFY(!vm.hasToken());
        QCOMPARE(vm.all(), bigger);

        app->togglePanel();
        QVERIFY(!panel->isVisible());
        app->togglePanel();
        QVERIFY(panel->isVisible());
        vm.onClose();
        QVERIFY(!panel->isVisible());
    }

    void panelPlacement_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("origin");
        QTest::newRow("1440x900 at the origin") << QRect(0, 0, 1440, 900) << QPoint(420, 100);
        QTest::newRow("panel bar on top") << QRect(0, 25, 1440, 875) << QPoint(420, 113);
        QTest::newRow("second screen to the right") << QRect(1920, 0, 1280, 800) << QPoint(2260, 50);
    }

    void panelPlacement()
    {
        QFETCH(QRect, available);
        QFETCH(QPoint, origin);
        QCOMPARE(SearchPanel::placement(available, QSize(600, 460)), origin);
    }
};

QTEST_MAIN(TestAppDelegate)
#include "tst_appdelegate.moc"
