#include "platform/CommandLine.h"
#include "platform/SingleInstance.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace velkarin;

namespace {

// A stand-in velkarin process whose printed lines the test can wait for.
class Instance
{
public:
    explicit Instance(const QStringList &arguments = {})
    {
        m_process.setProgram(QStringLiteral(VELKARIN_STANDIN));
        m_process.setArguments(arguments);
        m_process.start();
    }
    ~Instance()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    QStringList lines()
    {
        m_output += m_process.readAllStandardOutput();
        return QString::fromUtf8(m_output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_output;
};

struct Finished
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a second launch to its end (bounded), serving this process's events
// meanwhile: the launch may be calling a primary that lives in this process.
Finished runToEnd(const QStringList &arguments)
{
    QProcess process;
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QStringLiteral(VELKARIN_STANDIN), arguments);
    Finished result;
    if (!finished.wait(10000)) {
        process.kill();
        process.waitForFinished(3000);
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Each case starts with nobody owning the name.
        QTRY_COMPARE(SingleInstance::callRunning(SingleInstance::Request::Show),
                     SingleInstance::CallResult::NotRunning);
    }

    void secondLaunchExitsAndShowsTheFirst()
    {
        Instance first;
        QTRY_COMPARE(first.lines(), QStringList{QStringLiteral("primary")});
        const Finished second = runToEnd({});
        QCOMPARE(second.exitCode, 0);
        QTRY_COMPARE(first.lines(), (QStringList{QStringLiteral("primary"), QStringLiteral("shown")}));
    }

    void toggleTwiceTogglesTwice()
    {
        Instance first;
        QTRY_COMPARE(first.lines(), QStringList{QStringLiteral("primary")});
        QCOMPARE(runToEnd({QStringLiteral("--toggle")}).exitCode, 0);
        QTRY_COMPARE(first.lines().size(), 2);
        QCOMPARE(runToEnd({QStringLiteral("--toggle")}).exitCode, 0);
        QTRY_COMPARE(first.lines(),
                     (QStringList{QStringLiteral("primary"), QStringLiteral("shown"), QStringLiteral("hidden")}));
    }

    void toggleWithNothingRunningStartsAnInstance()
    {
        Instance started({QStringLiteral("--toggle")});
        QTRY_COMPARE(started.lines(), (QStringList{QStringLiteral("primary"), QStringLiteral("shown (launch)")}));
        QCOMPARE(started.process().state(), QProcess::Running);
        // It now answers later launches itself.
        QCOMPARE(runToEnd({QStringLiteral("--toggle")}).exitCode, 0);
        QTRY_COMPARE(started.lines().constLast(), QStringLiteral("hidden"));
    }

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
        // With an instance running, which must hear nothing of it.
        Instance first;
        QTRY_COMPARE(first.lines(), QStringList{QStringLiteral("primary")});
        const Finished run = runToEnd({option});
        QCOMPARE(run.exitCode, exitCode);
        // An empty expectation means nothing at all on that stream.
        QVERIFY2(stdoutStart.isEmpty() ? run.out.isEmpty() : run.out.startsWith(stdoutStart.toUtf8()),
                 run.out.constData());
        QVERIFY2(stderrStart.isEmpty() ? run.err.isEmpty() : run.err.startsWith(stderrStart.toUtf8()),
                 run.err.constData());
        QTest::qWait(200);
        QCOMPARE(first.lines(), QStringList{QStringLiteral("primary")});
    }

    void primaryInThisProcessReceivesRequests()
    {
        SingleInstance instance;
        QCOMPARE(instance.registerPrimary(), SingleInstance::Claim::Primary);
        QSignalSpy toggles(&instance, &SingleInstance::toggleRequested);
        QSignalSpy shows(&instance, &SingleInstance::showRequested);

        QCOMPARE(runToEnd({QStringLiteral("--toggle")}).exitCode, 0);
        QTRY_COMPARE(toggles.size(), 1);
        QCOMPARE(runToEnd({}).exitCode, 0);
        QTRY_COMPARE(shows.size(), 1);
        QCOMPARE(toggles.size(), 1);
    }

    void nameIsFreeAgainAfterThePrimaryGoes()
    {
        {
            SingleInstance instance;
            QCOMPARE(instance.registerPrimary(), SingleInstance::Claim::Primary);
            Instance other;
            QTRY_VERIFY(other.process().state() == QProcess::NotRunning);
            // It found us running, handed over its Show and left.
            QCOMPARE(other.process().exitCode(), 0);
        }
        QCOMPARE(SingleInstance::callRunning(SingleInstance::Request::Toggle), SingleInstance::CallResult::NotRunning);
        Instance next;
        QTRY_COMPARE(next.lines(), QStringList{QStringLiteral("primary")});
    }

    void claimWhileAnotherProcessRuns()
    {
        Instance first;
        QTRY_COMPARE(first.lines(), QStringList{QStringLiteral("primary")});
        SingleInstance instance;
        QCOMPARE(instance.registerPrimary(), SingleInstance::Claim::AlreadyRunning);
        QCOMPARE(SingleInstance::callRunning(SingleInstance::Request::Toggle), SingleInstance::CallResult::Delivered);
        QTRY_COMPARE(first.lines().constLast(), QStringLiteral("shown"));
    }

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
        QTest::newRow("--version beats it") << QStringList{"--autostart", "on", "--version"}
                                            << CommandLine::Action::Version << true;
        QTest::newRow("--help beats it") << QStringList{"--help", "--autostart", "on"} << CommandLine::Action::Help
                                         << true;
        QTest::newRow("value missing") << QStringList{"--autostart"} << CommandLine::Action::Invalid << false;
        QTest::newRow("empty value") << QStringList{"--autostart="} << CommandLine::Action::Invalid << false;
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
        arguments.prepend(QStringLiteral("velkarin"));
        const CommandLine parsed = CommandLine::parse(arguments);
        QCOMPARE(parsed.action, action);
        if (action == CommandLine::Action::Invalid)
            QCOMPARE(parsed.error, QStringLiteral("velkarin: --autostart takes 'on' or 'off'"));
        else
            QCOMPARE(parsed.autostartOn, on);
    }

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
        QTest::newRow("--json first") << QStringList{"--json", "--search", ""} << A::Search << "" << true;
        QTest::newRow("the query may look like an option") << QStringList{"--search", "--toggle"} << A::Search
                                                           << "--toggle" << false;
        QTest::newRow("--search without a query") << QStringList{"--search"} << A::Invalid << "" << false;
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
        QCOMPARE(parsed.error.isEmpty(), action != CommandLine::Action::Invalid);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
