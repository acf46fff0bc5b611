// The command line and the single-instance hand-off, against the real binary.
#include "BuildConfig.h"
#include "github/Keychain.h"
#include "platform/CommandLine.h"
#include "platform/SingleInstance.h"
#include "StoredToken.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace velkarin;
using namespace Qt::StringLiterals;

namespace {

// Where the instances sync: nothing listens on the discard port, so each
// refresh fails at once (and says so on standard error).
QProcessEnvironment appEnvironment(const QString &cacheHome)
{
    // The child needs the display and session bus of this process, since the tests look there for
    // its window and its name; only the two entries below are set apart.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELKARIN_GITHUB_API_URL"), QStringLiteral("http://127.0.0.1:9"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome);
    return env;
}

// A running velkarin; the test sees its panel as the window system does.
class Instance
{
public:
    // Returns without waiting for the application to claim its name. A case that launches a second
    // process polls instanceRunning() first, or the second might become the primary.
    explicit Instance(const QString &cacheHome, const QStringList &arguments = {})
    {
        m_process.setProcessEnvironment(appEnvironment(cacheHome));
        // Standard error goes straight to the test's own, so the application's complaints appear
        // beside the test output.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(VELKARIN_BINARY), arguments);
    }
    // Asks the process to quit, kills it after five seconds, then waits again so that it is gone
    // before QProcess is destroyed. For a process that has ended by itself the first wait returns
    // false and the kill has no effect.
    ~Instance()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    // Its panel is mapped on the display.
    bool panelShown() const
    {
        // Each call runs a new search, so polling sees the current state. The result is also false
        // if the search cannot run or takes over five seconds; the cases that expect a hidden
        // panel have therefore seen it shown first.
        QProcess search;
        // --all: its tray icon is a visible window of the same process.
        search.start(u"xdotool"_s, {u"search"_s, u"--all"_s, u"--onlyvisible"_s, u"--pid"_s,
                                    QString::number(m_process.processId()), u"--name"_s, u"^Velkarin$"_s});
        // The search exits with 0 only if it found a window, here one matching both the process id
        // and the whole title.
        return search.waitForFinished(5000) && search.exitCode() == 0;
    }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
};

// Whether an instance owns the application's name on the session bus.
bool instanceRunning()
{
    // Asks the bus, so an owner in this process counts as much as one in a child.
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(QString::fromUtf8(build::appId));
}

// The outcome of a launch that was run to its end. An exit code of -1 means that it crashed or did
// not finish in time, which no expected code matches.
struct Finished
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a second launch to its end (bounded), serving this process's events
// meanwhile: the launch may be calling a primary that lives in this process.
Finished runToEnd(const QString &cacheHome, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(appEnvironment(cacheHome));
    // Set up before start(), so that even a very short run cannot finish unseen.
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QStringLiteral(VELKARIN_BINARY), arguments);
    Finished result;
    // A launch that never starts sends no finished signal either, so it ends here as well, with -1
    // and empty output.
    if (!finished.wait(10000)) {
        process.kill();
        process.waitForFinished(3000);
        return result;
    }
    // After a crash exitCode() has no valid value, hence the -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Read after the end, so both are complete. The channels are kept apart because the option
    // tests check each on its own.
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

} // namespace

// Most launch cases pair the real binary with a primary, either a child process or a
// SingleInstance living here; the command line cases call the parser directly. The launch cases
// share the cache directory, the stored token and the one name on the session bus, so they cannot
// run side by side.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private:
    // One directory for all launches of the run, away from the user's own cache, removed with this
    // object.
    QTemporaryDir m_cacheHome;

    Finished launch(const QStringList &arguments) { return runToEnd(m_cacheHome.path(), arguments); }

private Q_SLOTS:
    // If a check fails here, QTest runs none of the cases.
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "needs the X display of scripts/headless-session");
        QVERIFY(m_cacheHome.isValid());
        // With a token the app starts to its tray; without one it would ask for one first.
        QVERIFY2(test::storeToken(u"ghp_single-instance-test-token"_s), test::noKeyring);
    }
    // Takes the token out of the keyring again, and reports it if that does not succeed.
    void cleanupTestCase() { QCOMPARE(Keychain::clear(), Keychain::ClearOutcome::Cleared); }

    // The bus frees a name when it notices that the owner's connection is gone, which may be a
    // little after the process ended, hence the polling.
    void init()
    {
        // Each case starts with nobody owning the name.
        QTRY_VERIFY_WITH_TIMEOUT(!instanceRunning(), 10000);
    }

    // A launch without options hands a Show to the running instance and exits with 0; the first
    // process must stay the one that runs.
    void secondLaunchExitsAndShowsTheFirst()
    {
        Instance first(m_cacheHome.path());
        QTRY_VERIFY_WITH_TIMEOUT(instanceRunning(), 10000);
        QCOMPARE(launch({}).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(first.panelShown(), 5000);
        // Show is not a toggle: a third launch leaves the panel up.
        QCOMPARE(launch({}).exitCode, 0);
        // That the panel stays up cannot be polled for, as it is up already. The pause gives a
        // wrong toggle time to hide it before the single check.
        QTest::qWait(300);
        QVERIFY(first.panelShown());
        QCOMPARE(first.process().state(), QProcess::Running);
    }

    // The panel is awaited after each launch, from hidden to shown and back. Checked only at the
    // end, a hidden panel would look the same if neither request had arrived.
    void toggleTwiceTogglesTwice()
    {
        Instance first(m_cacheHome.path());
        QTRY_VERIFY_WITH_TIMEOUT(instanceRunning(), 10000);
        QCOMPARE(launch({u"--toggle"_s}).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(first.panelShown(), 5000);
        QCOMPARE(launch({u"--toggle"_s}).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!first.panelShown(), 5000);
    }

    // With no owner to call, the process started with --toggle takes the name itself and opens its
    // panel.
    void toggleWithNothingRunningStartsAnInstance()
    {
        Instance started(m_cacheHome.path(), {u"--toggle"_s});
        // Both in one condition: the name may be taken before the panel is mapped.
        QTRY_VERIFY_WITH_TIMEOUT(instanceRunning() && started.panelShown(), 10000);
        // It now answers later launches itself.
        QCOMPARE(launch({u"--toggle"_s}).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!started.panelShown(), 5000);
        QCOMPARE(started.process().state(), QProcess::Running);
    }

    // The two texts are beginnings, not whole outputs. Those given here end in a newline, so they
    // fix the complete first line: "velkarin 0.1.0" followed by more on the same line would fail.
    // The version row has to change along with the application's version.
    void helpAndVersionPrintAndExit_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stdoutStart");
        QTest::addColumn<QString>("stderrStart");
        QTest::newRow("--help") << "--help" << 0 << "Usage: velkarin [--toggle]\n" << "";
        QTest::newRow("--version") << "--version" << 0 << "velkarin 0.1.0\n" << "";
        QTest::newRow("unknown option") << "--bogus" << 2 << "" << "velkarin: unknown option '--bogus'\n";
    }

    void helpAndVersionPrintAndExit()
    {
        QFETCH(QString, option);
        QFETCH(int, exitCode);
        QFETCH(QString, stdoutStart);
        QFETCH(QString, stderrStart);
        // With an instance running, which must hear nothing of it: here, so
        // that a call would have arrived before the launch ends.
        SingleInstance first;
        QCOMPARE(first.registerPrimary(), SingleInstance::Claim::Primary);
        // Both signals are watched, since a launch that wrongly went on to call the primary could
        // send either request.
        QSignalSpy toggles(&first, &SingleInstance::toggleRequested);
        QSignalSpy shows(&first, &SingleInstance::showRequested);
        const Finished run = launch({option});
        QCOMPARE(run.exitCode, exitCode);
        // An empty expectation means nothing at all on that stream.
        QVERIFY2(stdoutStart.isEmpty() ? run.out.isEmpty() : run.out.startsWith(stdoutStart.toUtf8()),
                 run.out.constData());
        QVERIFY2(stderrStart.isEmpty() ? run.err.isEmpty() : run.err.startsWith(stderrStart.toUtf8()),
                 run.err.constData());
        // Delivers what is still queued after the launch ended, so that a late request is counted
        // too.
        QCoreApplication::processEvents();
        QCOMPARE(toggles.size() + shows.size(), 0);
    }

    // The launches call into this very process. They can be answered because runToEnd() waits in
    // an event loop; a blocking wait would leave the call unserved.
    void primaryInThisProcessReceivesRequests()
    {
        SingleInstance instance;
        QCOMPARE(instance.registerPrimary(), SingleInstance::Claim::Primary);
        QSignalSpy toggles(&instance, &SingleInstance::toggleRequested);
        QSignalSpy shows(&instance, &SingleInstance::showRequested);

        QCOMPARE(launch({u"--toggle"_s}).exitCode, 0);
        QTRY_COMPARE(toggles.size(), 1);
        QCOMPARE(launch({}).exitCode, 0);
        QTRY_COMPARE(shows.size(), 1);
        // Still one: the Show must not have arrived as a toggle as well.
        QCOMPARE(toggles.size(), 1);
    }

    // The inner block is the primary's lifetime. On leaving it the child goes first, then the spy,
    // and the SingleInstance last.
    void nameIsFreeAgainAfterThePrimaryGoes()
    {
        {
            SingleInstance instance;
            QCOMPARE(instance.registerPrimary(), SingleInstance::Claim::Primary);
            QSignalSpy shows(&instance, &SingleInstance::showRequested);
            Instance other(m_cacheHome.path());
            // Polling keeps this process's events running, which the child's call needs. The
            // condition cannot hold too early, because start() takes the process out of NotRunning
            // at once.
            QTRY_VERIFY_WITH_TIMEOUT(other.process().state() == QProcess::NotRunning, 10000);
            // It found us running, handed over its Show and left.
            QCOMPARE(other.process().exitCode(), 0);
            QTRY_COMPARE(shows.size(), 1);
        }
        // Asked once without polling, so the name must be free by the time the destructor has
        // returned.
        QCOMPARE(SingleInstance::callRunning(SingleInstance::Request::Toggle), SingleInstance::CallResult::NotRunning);
        // A real process can now take the name and, unlike the one above, stays running.
        Instance next(m_cacheHome.path());
        QTRY_VERIFY_WITH_TIMEOUT(instanceRunning(), 10000);
        QCOMPARE(next.process().state(), QProcess::Running);
    }

    // The refused claim leaves the other process as the owner, and this process can still send it
    // requests.
    void claimWhileAnotherProcessRuns()
    {
        Instance first(m_cacheHome.path());
        QTRY_VERIFY_WITH_TIMEOUT(instanceRunning(), 10000);
        SingleInstance instance;
        QCOMPARE(instance.registerPrimary(), SingleInstance::Claim::AlreadyRunning);
        // Delivered speaks only for the call; the panel check below shows that the other process
        // acted on it.
        QCOMPARE(SingleInstance::callRunning(SingleInstance::Request::Toggle), SingleInstance::CallResult::Delivered);
        QTRY_VERIFY_WITH_TIMEOUT(first.panelShown(), 5000);
    }

    // Rank decides, not position: Help comes before Version, and both before Toggle. An unknown
    // option or a bare word makes the line invalid, even after a valid option.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::newRow("no options") << QStringList{} << CommandLine::Action::Run;
        QTest::newRow("--toggle") << QStringList{"--toggle"} << CommandLine::Action::Toggle;
        QTest::newRow("-h") << QStringList{"-h"} << CommandLine::Action::Help;
        QTest::newRow("--help after --toggle wins") << QStringList{"--toggle", "--help"} << CommandLine::Action::Help;
        QTest::newRow("--version before --toggle wins") << QStringList{"--version", "--toggle"}
                                                        << CommandLine::Action::Version;
        QTest::newRow("--help beats --version") << QStringList{"--help", "--version"} << CommandLine::Action::Help;
        QTest::newRow("a word is not an option") << QStringList{"toggle"} << CommandLine::Action::Invalid;
        QTest::newRow("unknown after a known one") << QStringList{"--toggle", "-x"} << CommandLine::Action::Invalid;
    }

    // The value may follow as its own argument or after an equals sign, and the last one given
    // counts: "on" and then "=off" leaves it off. Autostart outranks Toggle but yields to Version
    // and Help.
    void autostartOption_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<bool>("on");
        QTest::newRow("on") << QStringList{"--autostart", "on"} << CommandLine::Action::Autostart << true;
        QTest::newRow("off") << QStringList{"--autostart", "off"} << CommandLine::Action::Autostart << false;
        QTest::newRow("=on") << QStringList{"--autostart=on"} << CommandLine::Action::Autostart << true;
        QTest::newRow("the last one counts") << QStringList{"--autostart", "on", "--autostart=off"}
                                             << CommandLine::Action::Autostart << false;
        QTest::newRow("beats --toggle before it") << QStringList{"--toggle", "--autostart", "on"}
                                                  << CommandLine::Action::Autostart << true;
        QTest::newRow("beats --toggle after it") << QStringList{"--autostart", "off", "--toggle"}
                                                 << CommandLine::Action::Autostart << false;
        // The value is still parsed when another action wins, so the flag is expected to be true
        // here.
        QTest::newRow("--version beats it") << QStringList{"--autostart", "on", "--version"}
                                            << CommandLine::Action::Version << true;
        QTest::newRow("--help beats it") << QStringList{"--help", "--autostart", "on"} << CommandLine::Action::Help
                                         << true;
        QTest::newRow("value missing") << QStringList{"--autostart"} << CommandLine::Action::Invalid << false;
        QTest::newRow("empty value") << QStringList{"--autostart="} << CommandLine::Action::Invalid << false;
        // The next argument is always taken as the value, so --toggle is refused as neither on nor
        // off instead of being read as an option.
        QTest::newRow("value is another option") << QStringList{"--autostart", "--toggle"}
                                                 << CommandLine::Action::Invalid << false;
        QTest::newRow("values are lower case") << QStringList{"--autostart", "ON"} << CommandLine::Action::Invalid
                                               << false;
        QTest::newRow("yes is not a value") << QStringList{"--autostart=yes"} << CommandLine::Action::Invalid << false;
    }

    void autostartOption()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(bool, on);
        // The parser expects the program name first, as in the application's own argument list;
        // the rows leave it out.
        arguments.prepend(QStringLiteral("velkarin"));
        const CommandLine parsed = CommandLine::parse(arguments);
        QCOMPARE(parsed.action, action);
        // Every way of getting the value wrong gives this one message. The flag is compared only
        // for the valid rows.
        if (action == CommandLine::Action::Invalid)
            QCOMPARE(parsed.error, QStringLiteral("velkarin: --autostart takes 'on' or 'off'"));
        else
            QCOMPARE(parsed.autostartOn, on);
    }

    // The value is compared only for Search and Open, and the json flag only for Search; in the
    // other rows these columns are not checked.
    void searchAndOpenOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<QString>("value"); // the query or the URL
        QTest::addColumn<bool>("json");
        using A = CommandLine::Action;
        QTest::newRow("--search QUERY") << QStringList{"--search", "acme"} << A::Search << "acme" << false;
        QTest::newRow("--search=QUERY --json") << QStringList{"--search=acme tools", "--json"} << A::Search
                                               << "acme tools" << true;
        // An empty query that was given is a valid search, while --search with nothing after it is
        // an error, so the parser must tell empty from absent.
        QTest::newRow("--json first") << QStringList{"--json", "--search", ""} << A::Search << "" << true;
        // Whatever follows --search is the query, word for word; unlike the value of --autostart
        // it is not checked against a list.
        QTest::newRow("the query may look like an option") << QStringList{"--search", "--toggle"} << A::Search
                                                           << "--toggle" << false;
        QTest::newRow("--search without a query") << QStringList{"--search"} << A::Invalid << "" << false;
        // --json only goes with a search; alone or beside --toggle it is an error.
        QTest::newRow("--json alone") << QStringList{"--json"} << A::Invalid << "" << true;
        QTest::newRow("--json with --toggle") << QStringList{"--toggle", "--json"} << A::Invalid << "" << true;
        QTest::newRow("--open URL") << QStringList{"--open", "https://github.com/a/b"} << A::Open
                                    << "https://github.com/a/b" << false;
        QTest::newRow("--open without a URL") << QStringList{"--open"} << A::Invalid << "" << false;
        QTest::newRow("--help beats --search") << QStringList{"--search", "x", "--help"} << A::Help << "x" << false;
    }
    void searchAndOpenOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(QString, value);
        QFETCH(bool, json);
        arguments.prepend(QStringLiteral("velkarin"));
        const CommandLine parsed = CommandLine::parse(arguments);
        QCOMPARE(parsed.action, action);
        if (action == CommandLine::Action::Search) {
            QCOMPARE(parsed.query, value);
            QCOMPARE(parsed.json, json);
        } else if (action == CommandLine::Action::Open) {
            QCOMPARE(parsed.url, value);
        } else if (action == CommandLine::Action::Invalid) {
            // The wording is left open, but the message must begin by naming an option.
            QVERIFY(parsed.error.startsWith(QStringLiteral("velkarin: --")));
        }
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        arguments.prepend(QStringLiteral("velkarin"));
        const CommandLine parsed = CommandLine::parse(arguments);
        QCOMPARE(parsed.action, action);
        // An error text is there exactly when the action is Invalid, so callers can rely on
        // either.
        QCOMPARE(parsed.error.isEmpty(), action != CommandLine::Action::Invalid);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
