// The real binary tells the user what its catalogue is missing: a failed
// refresh, organisations hidden by single sign-on, the page cap. Read as a
// StatusNotifierItem host reads the tooltip, and as a screen reader reads the
// panel; each note goes with the first refresh that no longer has its condition.
#include "AtSpiReader.h"
#include "FakeGitHubServer.h"
#include "github/Keychain.h"
#include "SniHost.h"

#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace velkarin;
using namespace velkarin::test;
using namespace Qt::StringLiterals;

namespace {

// Stored in the keychain for the whole test run; noteAppearsThenClears() also searches each run's
// standard error for it, so it has to be a text that could not turn up there by chance.
const QString testToken = u"ghp_catalogue-notes-test-token"_s;

// Binding to port 0 lets the system choose a free port. The probe closes on return, so connections
// to that number are refused until something listens on it.
quint16 unusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

// Each test starts the binary against a faked network condition and polls its tooltip through
// m_host. The noteAppearsThenClears() rows go on to read the panel through m_reader, lift the
// condition and ask for another refresh. The watcher, the bus connection and the keychain entry
// are shared by all rows, while processes and their files belong to a Run.
class TestCatalogueNotes : public QObject
{
    Q_OBJECT

private:
    QDBusConnection m_bus = QDBusConnection::sessionBus();
    SniWatcher m_watcher;
    // Built from m_watcher and m_bus, so it must stay declared after both of them.
    SniHost m_host{m_watcher, m_bus};
    std::unique_ptr<AtSpiReader> m_reader;

    // One launch of the binary with its own directory, which holds the cache, the standard error
    // file and the marker file that ends a faked condition.
    struct Run {
        QTemporaryDir dir;
        QProcess app;
        QString stderrPath() const { return dir.filePath(u"stderr"_s); }
        QString cleared() const { return dir.filePath(u"cleared"_s); }
        // The body runs before the members are destroyed, so the process is asked to end and given
        // up to five seconds while its directory still exists.
        ~Run()
        {
            app.terminate();
            app.waitForFinished(5000);
        }
    };

    void start(Run &run, const QString &apiUrl, const QString &proxy = {})
    {
        // Without this, the registration left by the previous row would satisfy the wait below at
        // once, before the new process has a tray item.
        m_watcher.itemService.clear();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"VELKARIN_GITHUB_API_URL"_s, apiUrl);
        // Proxy settings of the developer's own session would reroute the requests, and an
        // inherited no_proxy could exempt a host from the proxy under test.
        for (const QString &name : {u"https_proxy"_s, u"HTTPS_PROXY"_s, u"http_proxy"_s, u"HTTP_PROXY"_s,
                                    u"all_proxy"_s, u"ALL_PROXY"_s, u"no_proxy"_s, u"NO_PROXY"_s})
            env.remove(name);
        if (!proxy.isEmpty())
            env.insert(u"https_proxy"_s, proxy);
        // A fresh cache directory for each run, because the rows expect to begin with "0 repos"
        // and "no catalogue yet".
        env.insert(u"XDG_CACHE_HOME"_s, run.dir.filePath(u"cache"_s));
        run.app.setProcessEnvironment(env);
        run.app.setStandardErrorFile(run.stderrPath());
        run.app.start(QStringLiteral(VELKARIN_BINARY), {});
        QVERIFY(run.app.waitForStarted());
        // qWaitFor() keeps the event loop turning, which this process needs in order to answer as
        // the watcher while the item registers.
        QVERIFY2(QTest::qWaitFor([this] { return !m_watcher.itemService.isEmpty(); }, 15000),
                 "the item never registered");
    }

    // Reads the file from its beginning each time, so counts taken from the result cover
    // everything the process has written since it started.
    QStringList stderrLines(const Run &run) const
    {
        QFile file(run.stderrPath());
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    bool waitForToolTip(const std::function<bool(const QString &)> &condition, QString &last)
    {
        // The assignment comes before the test, so `last` holds the matching tooltip on success
        // and the latest one seen on a timeout, ready for the failure message.
        return QTest::qWaitFor([&] { return condition(last = m_host.toolTip()); }, 15000);
    }

    // Whether the panel (or any window of ours) shows a text starting with `text`.
    bool panelShows(const QString &text) const
    {
        const QStringList names = m_reader->names();
        return std::any_of(names.begin(), names.end(), [&](const QString &name) { return name.startsWith(text); });
    }

    // Waited for with the event loop running: a blocking wait deadlocks the
    // toggle once this process is a client of the accessibility bus.
    static void togglePanel()
    {
        QProcess toggle;
        toggle.start(QStringLiteral(VELKARIN_BINARY), {u"--toggle"_s});
        QVERIFY2(QTest::qWaitFor([&] { return toggle.state() == QProcess::NotRunning; }, 10000),
                 "velkarin --toggle did not end");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "needs the X display of scripts/headless-session");
        // The object goes on the bus before the service name is claimed, so a client that reacts
        // to the name finds the watcher already there.
        QVERIFY(m_bus.registerObject(SniWatcher::path, &m_watcher,
                                     QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                         | QDBusConnection::ExportAllProperties));
        QVERIFY2(m_bus.registerService(SniWatcher::service), "another tray owns the watcher name");
        QCOMPARE(Keychain::set(testToken), Keychain::StoreOutcome::Stored);
        m_reader = std::make_unique<AtSpiReader>();
        QVERIFY2(m_reader->isConnected(), "no accessibility bus (at-spi2-core) in this session");
    }

    void cleanupTestCase()
    {
        QCOMPARE(Keychain::clear(), Keychain::ClearOutcome::Cleared);
        m_bus.unregisterService(SniWatcher::service);
    }

    // A proxy that is down or wants a password is named as the cause, never
    // GitHub, and its password is never shown. GitHub's host is not loopback,
    // so the request really goes to the proxy.
    void proxyFailuresAreNamed_data()
    {
        QTest::addColumn<bool>("asksForPassword");
        QTest::newRow("proxy down") << false;
        QTest::newRow("proxy answers 407") << true;
    }
    void proxyFailuresAreNamed()
    {
        QFETCH(bool, asksForPassword);
        QTcpServer proxy;
        // Nothing listens here, which is the "proxy down" row as it stands; the 407 row replaces
        // the number with that of a live listener.
        quint16 port = unusedPort();
        if (asksForPassword) {
            QVERIFY(proxy.listen(QHostAddress::LocalHost, 0));
            port = proxy.serverPort();
            connect(&proxy, &QTcpServer::newConnection, &proxy, [&proxy] {
                QTcpSocket *client = proxy.nextPendingConnection();
                // Like a real proxy: every request on the connection, with or without credentials, gets a 407.
                auto head = std::make_shared<QByteArray>();
                connect(client, &QTcpSocket::readyRead, client, [client, head] {
                    head->append(client->readAll());
                    // TCP may split or join requests, so heads are cut from a buffer kept per
                    // connection. A read with one and a half heads gets one 407, and the half
                    // waits for its remaining bytes.
                    while (head->contains("\r\n\r\n")) {
                        head->remove(0, head->indexOf("\r\n\r\n") + 4);
                        client->write("HTTP/1.1 407 Proxy Authentication Required\r\n"
                                      "Proxy-Authenticate: Basic realm=\"office\"\r\nContent-Length: 0\r\n\r\n");
                    }
                });
            });
        }
        // Declared after the proxy, so it is destroyed first and the process ends while the proxy
        // still exists.
        Run run;
        QVERIFY(run.dir.isValid());
        const QString hostPort = u"127.0.0.1:%1"_s.arg(port);
        start(run, u"https://api.github.invalid"_s, u"http://someone:proxy-secret@"_s + hostPort);
        // The expected text names the proxy by host and port only, without the user name and
        // password passed in its URL.
        const QString reason = asksForPassword ? u"the proxy asks for a password (407)"_s
                                               : u"the proxy %1 could not be reached"_s.arg(hostPort);
        QString tip;
        QVERIFY2(waitForToolTip([&](const QString &t) { return t.contains(u"last refresh failed just now: "_s + reason); },
                                tip),
                 qPrintable(tip + u" | "_s + stderrLines(run).join(u" | "_s)));
        const QStringList failed = stderrLines(run).filter(u"refresh failed"_s);
        QCOMPARE(failed.size(), 1);
        QVERIFY2(failed.first().startsWith(u"Velkarin: refresh failed: "_s + reason), qPrintable(failed.first()));
        QVERIFY(!stderrLines(run).join(u'\n').contains(u"proxy-secret"_s));
        QVERIFY(!tip.contains(u"proxy-secret"_s));
    }

    void noteAppearsThenClears_data()
    {
        QTest::addColumn<QStringList>("serverArgs");
        QTest::addColumn<QString>("tipLine"); // a whole line of the tooltip while the condition holds
        QTest::addColumn<QString>("logLine"); // the one line on standard error, if the refresh failed
        QTest::addColumn<QString>("tipAfter");
        QTest::addColumn<QString>("note"); // how the panel's note begins
        const QString sso = u"2 organisations hide their repositories until this token is authorised for single "
                            "sign-on: org-000, org-001"_s;
        // 2,500 is 25 pages of 100 repositories, hence the row with a full 25th page.
        const QString cap = u"Catalogue capped: showing the 2,500 most recently pushed repositories"_s;
        // 150 repositories need two pages of 100 and 50. Page 2 fails after page 1 was served, yet
        // the tooltip must say 0 repos: a partial list is not shown as the catalogue.
        QTest::newRow("502 on a page")
            << QStringList{u"--repos"_s, u"150"_s, u"--status"_s, u"/user/repos?page=2"_s, u"502"_s}
            << u"Velkarin — 0 repos · 0 orgs — last refresh failed just now: GitHub answered 502"_s
            << u"Velkarin: refresh failed: GitHub answered 502"_s << u"Velkarin — 150 repos · 0 orgs"_s
            << u"GitHub answered 502 — no catalogue yet"_s;
        QTest::newRow("a body that is not the records")
            << QStringList{u"--repos"_s, u"150"_s, u"--object-body"_s, u"/user/repos"_s}
            << u"Velkarin — 0 repos · 0 orgs — last refresh failed just now: GitHub's answer could not be read"_s
            << u"Velkarin: refresh failed: GitHub's answer could not be read (type mismatch (body))"_s
            << u"Velkarin — 150 repos · 0 orgs"_s << u"Unreadable answer — no catalogue yet"_s;
        // Empty server arguments mark this row as the one that starts without a server. Network
        // error 1 is Qt's code for a refused connection.
        QTest::newRow("GitHub not reachable, then back")
            << QStringList{} << u"Velkarin — 0 repos · 0 orgs — last refresh failed just now: GitHub could not be reached"_s
            << u"Velkarin: refresh failed: GitHub could not be reached (network error 1)"_s
            << u"Velkarin — 150 repos · 0 orgs"_s << u"GitHub unreachable — no catalogue yet"_s;
        // The empty log line means that the refresh itself succeeds: the note appears, but no
        // failure may be written to standard error.
        QTest::newRow("organisations hidden by single sign-on")
            << QStringList{u"--orgs"_s, u"2"_s, u"--repos"_s, u"150"_s, u"--sso"_s, u"/user/repos?page=2"_s,
                           u"9000000,9000001"_s}
            << sso << QString() << u"Velkarin — 150 repos · 2 orgs"_s << sso + u" Authorise the token…"_s;
        QTest::newRow("a full 25th page") << QStringList{u"--capped"_s, u"--repos-later"_s, u"150"_s} << cap
                                          << QString() << u"Velkarin — 150 repos · 0 orgs"_s << cap;
    }
    void noteAppearsThenClears()
    {
        QFETCH(QStringList, serverArgs);
        QFETCH(QString, tipLine);
        QFETCH(QString, logLine);
        QFETCH(QString, tipAfter);
        QFETCH(QString, note);
        Run run;
        QVERIFY(run.dir.isValid());
        const bool unreachable = serverArgs.isEmpty();
        const quint16 port = unreachable ? unusedPort() : 0;
        std::unique_ptr<FakeGitHubServer> server;
        if (!unreachable) {
            // The condition is to last until the file named after --until exists; the test creates
            // it further down.
            server = std::make_unique<FakeGitHubServer>(serverArgs + QStringList{u"--until"_s, run.cleared()});
            QVERIFY(server->isRunning());
        }
        start(run, unreachable ? u"http://127.0.0.1:%1"_s.arg(port) : server->baseUrl());

        QString tip;
        // The tooltip may have several lines, and one of them must equal tipLine exactly.
        QVERIFY2(waitForToolTip([&](const QString &t) { return t.split(u'\n').contains(tipLine); }, tip),
                 qPrintable(tip));
        const QStringList log = stderrLines(run);
        QCOMPARE(log.filter(u"refresh failed"_s), logLine.isEmpty() ? QStringList() : QStringList{logLine});
        QVERIFY(!log.join(u'\n').contains(testToken));
        togglePanel();
        QVERIFY2(QTest::qWaitFor([&] { return panelShows(note); }, 10000),
                 qPrintable(m_reader->names().join(u" | "_s)));

        // The condition clears up; the next refresh says nothing more.
        if (unreachable) {
            // Takes the port the process has been trying since it started, as its API address
            // cannot change while it runs.
            server = std::make_unique<FakeGitHubServer>(
                QStringList{u"--port"_s, QString::number(port), u"--repos"_s, u"150"_s});
            QVERIFY(server->isRunning());
        } else {
            // Opening for writing creates the empty marker file, and the temporary QFile closes it
            // at the end of the statement.
            QVERIFY(QFile(run.cleared()).open(QIODevice::WriteOnly));
        }
        QVERIFY(m_host.clickMenuEntry(u"Refresh now"_s));
        // Compares the whole tooltip this time, so a note left on a line of its own would fail the
        // test.
        QVERIFY2(waitForToolTip([&](const QString &t) { return t == tipAfter; }, tip), qPrintable(tip));
        // The panel stayed open through the refresh; its note went with it.
        QVERIFY2(QTest::qWaitFor([&] { return !panelShows(note.left(20)); }, 10000),
                 qPrintable(m_reader->names().join(u" | "_s)));
        togglePanel();
        // Still one failure line at most after the second refresh, since the file covers the whole
        // run.
        QCOMPARE(stderrLines(run).filter(u"refresh failed"_s).size(), logLine.isEmpty() ? 0 : 1);
    }
};

// No GUI application is needed here: the windows belong to the launched binary, and the test
// reaches them from outside.
QTEST_GUILESS_MAIN(TestCatalogueNotes)
#include "tst_catalognotes.moc"
