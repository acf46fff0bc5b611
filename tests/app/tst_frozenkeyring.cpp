// A keyring that never answers (gnome-keyring stopped with SIGSTOP while it
// owns its name) must not freeze the interface: launch, ten panel shows, Save
// and Clear with the controller in-process, while a timer measures the longest
// stall of the event loop. The figure is printed; what is asserted is what the
// user sees: the panel shows, the prompt says why it could not save, and
// Clear says the token was not cleared.
#include "app/AppDelegate.h"
#include "FakeGitHubServer.h"
#include "github/Keychain.h"
#include "PrivateBus.h"
#include "ui/SearchPanel.h"
#include "ui/TokenPrompt.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace velkarin;
using namespace velkarin::test;
using namespace Qt::StringLiterals;

namespace {

// The longest gap between ticks of a 5 ms timer: how long the GUI thread was busy.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_clock.isValid())
                m_longest = std::max(m_longest, m_clock.restart());
            else
                m_clock.start();
        });
        m_timer.start(5);
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

} // namespace

class TestFrozenKeyring : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PrivateBus> m_bus;
    QTemporaryDir m_home;
    QProcess m_keyring;

private Q_SLOTS:
    void initTestCase()
    {
        // A bus and keyring of this test's own, so stopping the keyring harms no other test.
        // Set before anything in this process connects to a session bus.
        m_bus = std::make_unique<PrivateBus>();
        QVERIFY(!m_bus->address().isEmpty());
        QVERIFY(QDir(m_home.path()).mkdir(u"run"_s));
        QFile::setPermissions(m_home.filePath(u"run"_s),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().toUtf8());
        qputenv("XDG_RUNTIME_DIR", m_home.filePath(u"run"_s).toUtf8());
        qputenv("XDG_DATA_HOME", m_home.filePath(u"data"_s).toUtf8());
        qputenv("XDG_CACHE_HOME", m_home.filePath(u"cache"_s).toUtf8());
        qputenv("VELKARIN_HOTKEY_BACKEND", "none");
        m_keyring.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        m_keyring.start(u"gnome-keyring-daemon"_s, {u"--foreground"_s, u"--unlock"_s, u"--components=secrets"_s});
        QVERIFY(m_keyring.waitForStarted(10000));
        m_keyring.write("a-keyring-password");
        m_keyring.closeWriteChannel();
        QVERIFY(QTest::qWaitFor(
            [] { return Keychain::set(u"ghp_frozen-keyring-token"_s) == Keychain::StoreOutcome::Stored; }, 10000));
    }

    void cleanupTestCase()
    {
        if (m_keyring.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_keyring.processId()), SIGKILL);
            m_keyring.waitForFinished(5000);
        }
    }

    void interfaceNeverWaitsForTheKeyring()
    {
        FakeGitHubServer server({u"--repos"_s, u"3"_s});
        QVERIFY(server.isRunning());
        ::kill(pid_t(m_keyring.processId()), SIGSTOP);
        const auto resume = qScopeGuard([this] { ::kill(pid_t(m_keyring.processId()), SIGCONT); });

        StallMeter meter;
        AppDelegate app(GitHubEndpoints(server.baseUrl(), server.baseUrl()));
        app.launch();
        QTest::qWait(50);
        const qint64 launchStall = meter.longestMs();

        for (int show = 0; show < 10; ++show) {
            app.showPanel();
            QVERIFY(app.panel()->isVisible());
            QTest::qWait(30);
            app.hidePanel();
            QTest::qWait(20);
        }
        const qint64 showStall = meter.longestMs();

        // Save: the store runs in the background and comes back refused in time.
        QString saveError;
        // The prompt opens once it knows whether to offer the GitHub CLI's sign-in.
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *prompt = qobject_cast<TokenPrompt *>(QApplication::activeModalWidget());
            if (!prompt)
                return;
            poll.stop();
            prompt->findChild<QLineEdit *>(u"tokenField"_s)->setText(u"ghp_saved-while-frozen"_s);
            QTest::keyClick(prompt->findChild<QLineEdit *>(u"tokenField"_s), Qt::Key_Return);
            auto *error = prompt->findChild<QLabel *>(u"tokenError"_s);
            QVERIFY(QTest::qWaitFor([error] { return !error->isHidden(); }, 20000));
            saveError = error->text();
            prompt->reject();
        });
        poll.start();
        app.setTokenClicked();
        QCOMPARE(saveError, u"The token could not be saved: the keyring did not answer in time (it may be waiting "
                            "to be unlocked)."_s);
        const qint64 saveStall = meter.longestMs();

        QSignalSpy cleared(&app, &AppDelegate::tokenCleared);
        app.clearTokenClicked();
        QVERIFY(cleared.wait(30000));
        QCOMPARE(cleared.first().first().toBool(), false);
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible()) {
                QCOMPARE(box->text(), u"The GitHub token was not cleared."_s);
                box->close();
            }
        }
        const qint64 clearStall = meter.longestMs();

        qInfo("frozen keyring: longest event-loop stall %lld ms through launch, %lld ms through ten panel shows, "
              "%lld ms through Save, %lld ms through Clear",
              launchStall, showStall, saveStall, clearStall);
    }
};

QTEST_MAIN(TestFrozenKeyring)
#include "tst_frozenkeyring.moc"
