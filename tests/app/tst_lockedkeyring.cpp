// The token store against a locked keyring, as users have it where nothing
// unlocks the keyring at login: the real gnome-keyring, its login collection
// locked through the Secret Service API, and gnome-keyring's own unlock
// prompt on the session's X display, answered with xdotool.
#include "app/AppDelegate.h"
#include "CacheFixture.h"
#include "core/Cache.h"
#include "FakeGitHubServer.h"
#include "github/Keychain.h"
#include "StoredToken.h"
#include "ui/StatusMenu.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <future>
#include <thread>

using namespace Qt::StringLiterals;
using namespace velkarin;

namespace {

const QString testToken = u"ghp_locked-keyring-test-token"_s;

enum class Answer { Password, Dismiss, NoPromptExpected };
enum class Operation { Read, ReadWithoutAsking, Set, Clear };

QString password()
{
    QFile file(qEnvironmentVariable("VELKARIN_SESSION_DIR") + u"/keyring-password"_s);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool lockLogin()
{
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.secrets"_s, u"/org/freedesktop/secrets"_s,
                                                       u"org.freedesktop.Secret.Service"_s, u"Lock"_s);
    call.setArguments({QVariant::fromValue(QList<QDBusObjectPath>{
        QDBusObjectPath(u"/org/freedesktop/secrets/collection/login"_s)})});
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

QString xdotool(const QStringList &args)
{
    QProcess process;
    process.start(u"xdotool"_s, args);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// gnome-keyring's prompter window, once it is mapped.
QString promptWindow()
{
    return xdotool({u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"[Uu]nlock"_s}).section(u'\n', 0, 0);
}

// Waits until `done`, answering gnome-keyring's prompt once if it appears.
// Whether it appeared.
bool answerPromptUntil(const std::function<bool()> &done, Answer answer)
{
    bool prompted = false;
    (void)QTest::qWaitFor([&] {
        if (done())
            return true;
        const QString window = promptWindow();
        if (window.isEmpty() || prompted)
            return false;
        prompted = true;
        // Real key events to the focused prompt: GTK ignores synthetic ones sent to a window.
        xdotool({u"windowactivate"_s, u"--sync"_s, window});
        if (answer == Answer::Password) {
            xdotool({u"type"_s, u"--delay"_s, u"10"_s, password()});
            xdotool({u"key"_s, u"Return"_s});
        } else {
            xdotool({u"key"_s, u"Escape"_s});
        }
        return false;
    }, 20000);
    return prompted;
}

// Runs `call` on a worker (it blocks until the prompt is answered) and answers
// the prompt from here. Whether a prompt appeared.
template <typename Result>
bool callAndAnswer(std::function<Result()> call, Answer answer, Result &result)
{
    std::packaged_task<Result()> task(std::move(call));
    std::future<Result> future = task.get_future();
    std::thread worker(std::move(task));
    const bool prompted = answerPromptUntil(
        [&future] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, answer);
    worker.join();
    result = future.get();
    return prompted;
}

// Leaves the login collection unlocked, typing the password if it is locked.
void unlockLogin()
{
    Keychain::Lookup lookup{};
    callAndAnswer<Keychain::Lookup>([] { return Keychain::read(Keychain::Unlock::Ask).lookup; }, Answer::Password,
                                    lookup);
}

} // namespace

Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Answer)

class TestLockedKeyring : public QObject
{
    Q_OBJECT

    QTemporaryDir m_cacheDir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "needs the X display of scripts/headless-session");
        QVERIFY2(!password().isEmpty(), "needs the keyring of scripts/headless-session");
        qputenv("XDG_CACHE_HOME", m_cacheDir.path().toUtf8());
        qputenv("VELKARIN_HOTKEY_BACKEND", "none");
    }

    void init()
    {
        QVERIFY(m_cacheDir.isValid());
        unlockLogin();
        QCOMPARE(Keychain::set(testToken), Keychain::StoreOutcome::Stored);
    }

    void cleanup()
    {
        unlockLogin();
        QCOMPARE(Keychain::clear(), Keychain::ClearOutcome::Cleared);
    }

    void lockedStoreAsksTheDesktop_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("tokenAfterwards"); // whether the token is still stored

        QTest::newRow("a sync's read, password typed: the token") << Operation::Read << Answer::Password << true;
        QTest::newRow("a sync's read, prompt dismissed: locked, not absent") << Operation::Read << Answer::Dismiss << true;
        QTest::newRow("a read that may not ask: locked, and no prompt")
            << Operation::ReadWithoutAsking << Answer::NoPromptExpected << true;
        QTest::newRow("Save, password typed: stored") << Operation::Set << Answer::Password << true;
        QTest::newRow("Save, prompt dismissed: refused as locked") << Operation::Set << Answer::Dismiss << true;
        QTest::newRow("Clear, password typed: cleared") << Operation::Clear << Answer::Password << false;
        QTest::newRow("Clear, prompt dismissed: not cleared, and says so")
            << Operation::Clear << Answer::Dismiss << true;
    }

    void lockedStoreAsksTheDesktop()
    {
        QFETCH(Operation, operation);
        QFETCH(Answer, answer);
        QFETCH(bool, tokenAfterwards);
        QVERIFY(lockLogin());
        QVERIFY2(Keychain::presence() == Keychain::Presence::Present, "a locked token is still a token");
        const bool unlocks = answer == Answer::Password;

        bool prompted = false;
        switch (operation) {
        case Operation::Read:
        case Operation::ReadWithoutAsking: {
            const auto unlock = operation == Operation::Read ? Keychain::Unlock::Ask : Keychain::Unlock::DontAsk;
            std::shared_ptr<Keychain::Token> token;
            prompted = callAndAnswer<std::shared_ptr<Keychain::Token>>(
                [unlock] { return std::make_shared<Keychain::Token>(Keychain::read(unlock)); }, answer, token);
            QCOMPARE(token->lookup, unlocks ? Keychain::Lookup::Found : Keychain::Lookup::Locked);
            if (unlocks)
                QCOMPARE(QString::fromUtf8(token->secret.bytes()), testToken);
            break;
        }
        case Operation::Set: {
            Keychain::StoreOutcome outcome{};
            prompted = callAndAnswer<Keychain::StoreOutcome>(
                [] { return Keychain::set(u"ghp_saved-while-locked"_s, Keychain::Unlock::Ask); }, answer, outcome);
            QCOMPARE(outcome, unlocks ? Keychain::StoreOutcome::Stored : Keychain::StoreOutcome::Locked);
            break;
        }
        case Operation::Clear: {
            Keychain::ClearOutcome outcome{};
            prompted = callAndAnswer<Keychain::ClearOutcome>(
                [] { return Keychain::clear(Keychain::Unlock::Ask); }, answer, outcome);
            QCOMPARE(outcome, unlocks ? Keychain::ClearOutcome::Cleared : Keychain::ClearOutcome::Locked);
            break;
        }
        }
        QCOMPARE(prompted, answer != Answer::NoPromptExpected);

        unlockLogin();
        QCOMPARE(Keychain::presence() == Keychain::Presence::Present, tokenAfterwards);
        if (operation == Operation::Set && unlocks)
            QVERIFY(test::storedToken() == u"ghp_saved-while-locked"_s);
        else if (tokenAfterwards)
            QVERIFY(test::storedToken() == testToken); // nothing lost
    }

    void dismissedUnlockKeepsEverythingAndTheNextSyncAsksAgain()
    {
        const Items cached = test::smallCatalogue();
        QCOMPARE(Cache::save(cached), Cache::SaveOutcome::Saved);
        const QByteArray cacheBefore = test::cacheBytes();
        test::FakeGitHubServer server({u"--orgs"_s, u"2"_s, u"--repos"_s, u"5"_s});
        QVERIFY(server.isRunning());
        QVERIFY(lockLogin());

        AppDelegate app(GitHubEndpoints(server.baseUrl(), server.baseUrl()));
        QSignalSpy finished(&app, &AppDelegate::refreshFinished);
        bool tokenPrompted = false;
        app.launch(); // a locked token is a token: the launch syncs, and the sync asks to unlock
        QVERIFY(answerPromptUntil([&] {
            tokenPrompted = tokenPrompted || QApplication::activeModalWidget();
            return finished.count() >= 1;
        }, Answer::Dismiss));
        QTest::qWait(100);
        QVERIFY2(!tokenPrompted && !QApplication::activeModalWidget(), "a locked keyring asked for a new token");
        QVERIFY(server.requests().isEmpty());
        QVERIFY(app.viewModel().hasToken());
        QCOMPARE(app.viewModel().all(), cached);
        QCOMPARE(app.statusMenu().statusLine(), u"3 repos · 1 org"_s);
        QCOMPARE(test::cacheBytes(), cacheBefore);
        // Said where the user looks, without a dialog of ours.
        QCOMPARE(app.viewModel().notes().size(), 1);
        QCOMPARE(app.viewModel().notes().at(0).text, u"Keyring locked — catalogue from just now"_s);
        QCOMPARE(app.statusMenu().toolTip(),
                 u"Velkarin — 3 repos · 1 org — last refresh failed just now: the keyring is locked"_s);

        app.refresh(); // the next sync asks again; this time the password is typed
        QVERIFY(answerPromptUntil([&] { return finished.count() >= 2; }, Answer::Password));
        QCOMPARE(app.statusMenu().statusLine(), u"5 repos · 2 orgs"_s);
        QVERIFY(!server.requests().isEmpty());
        QVERIFY(app.viewModel().notes().isEmpty());
        QCOMPARE(app.statusMenu().toolTip(), u"Velkarin — 5 repos · 2 orgs"_s);
    }
};

QTEST_MAIN(TestLockedKeyring)
#include "tst_lockedkeyring.moc"
