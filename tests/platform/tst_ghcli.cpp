// The GitHub CLI's sign-in, asked of the real gh (Debian's package) with a
// config folder of the test's own, in the layouts gh's versions write.
#include "platform/GhCli.h"

#include "RunTask.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QVersionNumber>

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libsecret/secret.h>

using namespace velkarin;
using velkarin::test::runTask;

namespace {

// Test tokens start with "ghp_", so that the token scan looks for them in
// every log and file the tests leave.
const QByteArray githubToken = "ghp_ghcli-github-7d1e0a94";
const QByteArray acmeToken = "ghp_ghcli-acme-3f92bc16";
const QByteArray portToken = "ghp_ghcli-port-c0ffee42";
const QByteArray environmentToken = "ghp_ghcli-environment-58a0d7";
const QByteArray keyringToken = "ghp_ghcli-keyring-91b3e5";

// How gh keeps its sign-ins in hosts.yml (with the token in the file, as
// `gh auth login --insecure-storage` leaves it; gh checks a token online
// before writing it, so the test writes the file itself).
enum class Layout {
    // Up to gh 2.39 (Debian 12 has 2.23): one account per host.
    OneAccountPerHost,
    // From gh 2.40 (Debian 13 has 2.46): accounts under `users`, the active
    // one also at the host's level for older readers; config.yml says so.
    AccountsPerHost,
};

struct SignIn {
    QByteArray host;
    QByteArray user;
    QByteArray token; // written in YAML's double quotes, escapes and all
};

QByteArray hostsYml(Layout layout, const QList<SignIn> &signIns)
{
    QByteArray yml;
    for (const SignIn &in : signIns) {
        yml += in.host + ":\n";
        if (layout == Layout::AccountsPerHost)
            yml += "    users:\n        " + in.user + ":\n            oauth_token: \"" + in.token + "\"\n";
        yml += "    oauth_token: \"" + in.token + "\"\n    user: \"" + in.user + "\"\n    git_protocol: https\n";
    }
    return yml;
}

QByteArray configYml(Layout layout)
{
    return layout == Layout::AccountsPerHost ? QByteArray("version: \"1\"\ngit_protocol: https\n")
                                             : QByteArray("git_protocol: https\n");
}

const QList<SignIn> usualSignIns = {
    {"github.com", "octo-cat", githubToken},
    {"acme.ghe.com", "wile_acme", acmeToken},
    {"ghe.example.com:8443", "porter", portToken},
};

// The attributes gh's keyring library gives an entry: service "gh:HOST" and
// username, in the default collection.
const SecretSchema *ghEntrySchema()
{
    static const SecretSchema schema = [] {
        SecretSchema init{};
        init.name = "org.velkarin.test.GhEntry";
        init.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        init.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        init.attributes[1] = {"username", SECRET_SCHEMA_ATTRIBUTE_STRING};
        init.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return init;
    }();
    return &schema;
}

// gh's own variables: each test sets the ones it means.
const char *const ghVariables[] = {"GH_TOKEN", "GITHUB_TOKEN", "GH_ENTERPRISE_TOKEN", "GITHUB_ENTERPRISE_TOKEN",
                                   "GH_HOST"};

} // namespace

Q_DECLARE_METATYPE(Layout)

class TestGhCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void signedInHosts_data();
    void signedInHosts();
    void environmentTokens_data();
    void environmentTokens();
    void unusableAnswers_data();
    void unusableAnswers();
    void tokenInGhsKeyringEntry();
    void stuckGhIsStopped();
    void hostsOnTheCommandLine_data();
    void hostsOnTheCommandLine();
    void withoutGh();

private:
    void writeConfig(Layout layout, const QList<SignIn> &signIns);

    std::unique_ptr<QTemporaryDir> m_config;
    QByteArray m_path;
    QVersionNumber m_version;
};

void TestGhCli::initTestCase()
{
    if (!GhCli::isInstalled())
        QSKIP("gh is not installed (scripts/packages.txt lists Debian's package gh)");
    QProcess version;
    version.start(QStandardPaths::findExecutable(QStringLiteral("gh")), {QStringLiteral("--version")});
    QVERIFY(version.waitForFinished(10000));
    const QByteArray firstLine = version.readAllStandardOutput().split('\n').value(0);
    qInfo("testing %s", firstLine.constData());
    m_version = QVersionNumber::fromString(QString::fromLatin1(firstLine.split(' ').value(2)));
    m_path = qgetenv("PATH");
}

void TestGhCli::init()
{
    // Every warning a test expects is named; any other (Qt's own about a
    // process left running, say) is a failure.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    for (const char *variable : ghVariables)
        qunsetenv(variable);
    m_config = std::make_unique<QTemporaryDir>();
    QVERIFY(m_config->isValid());
    qputenv("GH_CONFIG_DIR", QFile::encodeName(m_config->path()));
}

void TestGhCli::cleanup()
{
    for (const char *variable : ghVariables)
        qunsetenv(variable);
    qputenv("PATH", m_path);
    m_config.reset();
    qunsetenv("GH_CONFIG_DIR");
}

void TestGhCli::writeConfig(Layout layout, const QList<SignIn> &signIns)
{
    QFile hosts(m_config->filePath(QStringLiteral("hosts.yml")));
    QVERIFY(hosts.open(QIODevice::WriteOnly));
    hosts.write(hostsYml(layout, signIns));
    QFile config(m_config->filePath(QStringLiteral("config.yml")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(configYml(layout));
}

void TestGhCli::signedInHosts_data()
{
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("login"); // empty: nothing
    QTest::addColumn<QByteArray>("token");

    const struct {
        Layout layout;
        const char *name;
    } layouts[] = {{Layout::OneAccountPerHost, "one account per host"},
                   {Layout::AccountsPerHost, "accounts per host"}};
    for (const auto &[layout, name] : layouts) {
        QTest::addRow("%s: github.com", name) << layout << "github.com" << "octo-cat" << githubToken;
        QTest::addRow("%s: data residency", name) << layout << "acme.ghe.com" << "wile_acme" << acmeToken;
        QTest::addRow("%s: a server on a port", name) << layout << "ghe.example.com:8443" << "porter" << portToken;
        QTest::addRow("%s: a host gh is not signed in to", name) << layout << "ghe.example.com" << QString()
                                                                 << QByteArray();
    }
}

void TestGhCli::signedInHosts()
{
    QFETCH(Layout, layout);
    QFETCH(QString, host);
    QFETCH(QString, login);
    QFETCH(QByteArray, token);
    writeConfig(layout, usualSignIns);

    const auto gotLogin = runTask(GhCli::login(host));
    QVERIFY(!gotLogin.error);
    QCOMPARE(gotLogin.value->value_or(QString()), login);

    auto gotToken = runTask(GhCli::token(host));
    QVERIFY(!gotToken.error);
    QCOMPARE(gotToken.value->has_value(), !token.isEmpty());
    if (!token.isEmpty())
        QVERIFY2(gotToken.value->value().bytes() == token, "not the token gh keeps for the host");
}

void TestGhCli::environmentTokens_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QByteArray>("token");

    // gh hands these out for hosts they were not made for: only the sign-in
    // gh keeps for the host asked about is taken.
    QTest::newRow("GH_TOKEN does not replace gh's own sign-in on github.com")
        << QByteArray("GH_TOKEN") << environmentToken << "github.com" << githubToken;
    QTest::newRow("GH_ENTERPRISE_TOKEN is not given for a server gh is not signed in to")
        << QByteArray("GH_ENTERPRISE_TOKEN") << environmentToken << "ghe.example.com" << QByteArray();
    QTest::newRow("GH_HOST does not change the host asked about")
        << QByteArray("GH_HOST") << QByteArray("acme.ghe.com") << "github.com" << githubToken;
}

void TestGhCli::environmentTokens()
{
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    QFETCH(QString, host);
    QFETCH(QByteArray, token);
    writeConfig(Layout::OneAccountPerHost, usualSignIns);
    qputenv(variable.constData(), value);

    auto got = runTask(GhCli::token(host));
    QVERIFY(!got.error);
    if (token.isEmpty()) {
        QVERIFY2(!got.value->has_value(), "a token from the environment for a host gh has no sign-in for");
        return;
    }
    QVERIFY(got.value->has_value());
    QVERIFY2(got.value->value().bytes() == token, "not the sign-in gh keeps for the host");
}

void TestGhCli::unusableAnswers_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<bool>("askToken"); // else the login

    QTest::newRow("a token with a space inside") << QByteArray("octo-cat") << QByteArray("ghp_ghcli two-words") << true;
    QTest::newRow("a token with a control character")
        << QByteArray("octo-cat") << QByteArray("ghp_ghcli-ctl\\x01x") << true;
    QTest::newRow("a token of two lines") << QByteArray("octo-cat") << QByteArray("ghp_ghcli-one\\nghp_two") << true;
    QTest::newRow("a token with a letter beyond ASCII")
        << QByteArray("octo-cat") << QByteArray("ghp_ghcli-t\\u00f8ken") << true;
    QTest::newRow("an answer far longer than a token") << QByteArray("octo-cat") << QByteArray(5000, 'g') << true;
    QTest::newRow("a login with an escape") << QByteArray("octo\\x1b[31mcat") << githubToken << false;
    QTest::newRow("a login with a space") << QByteArray("octo cat") << githubToken << false;
    QTest::newRow("a login that is not a login") << QByteArray("octo/cat") << githubToken << false;
}

void TestGhCli::unusableAnswers()
{
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, token);
    QFETCH(bool, askToken);
    writeConfig(Layout::OneAccountPerHost, {{"github.com", user, token}});

    QTest::ignoreMessage(QtWarningMsg, "gh answered something unusable for github.com");
    if (askToken) {
        const auto got = runTask(GhCli::token(QStringLiteral("github.com")));
        QVERIFY(!got.error);
        QVERIFY(!got.value->has_value());
    } else {
        const auto got = runTask(GhCli::login(QStringLiteral("github.com")));
        QVERIFY(!got.error);
        QVERIFY(!got.value->has_value());
    }
}

void TestGhCli::tokenInGhsKeyringEntry()
{
    // What `gh auth login` does by default from 2.40 on: the file names the
    // account, the token is in the Secret Service, and gh itself reads it.
    if (m_version < QVersionNumber(2, 40))
        QSKIP("gh before 2.40 names its keyring entries otherwise (Debian 13's gh runs this)");
    QFile hosts(m_config->filePath(QStringLiteral("hosts.yml")));
    QVERIFY(hosts.open(QIODevice::WriteOnly));
    hosts.write("github.com:\n    users:\n        octo-cat:\n    git_protocol: https\n    user: octo-cat\n");
    hosts.close();
    QFile config(m_config->filePath(QStringLiteral("config.yml")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(configYml(Layout::AccountsPerHost));
    config.close();

    // As gh's sign-in leaves them: the active account's token under an empty
    // username, and the same under the login for switching accounts.
    const auto removeEntries = qScopeGuard([] {
        secret_password_clear_sync(ghEntrySchema(), nullptr, nullptr, "service", "gh:github.com", nullptr);
    });
    for (const char *username : {"", "octo-cat"}) {
        GError *error = nullptr;
        const bool stored = secret_password_store_sync(ghEntrySchema(), SECRET_COLLECTION_DEFAULT,
                                                       "GitHub CLI's sign-in (test)", keyringToken.constData(), nullptr,
                                                       &error, "service", "gh:github.com", "username", username, nullptr);
        if (error)
            g_error_free(error);
        QVERIFY2(stored, "the session's keyring took no entry");
    }

    const auto login = runTask(GhCli::login(QStringLiteral("github.com")));
    QVERIFY(!login.error);
    QCOMPARE(login.value->value_or(QString()), QStringLiteral("octo-cat"));
    auto token = runTask(GhCli::token(QStringLiteral("github.com")));
    QVERIFY(!token.error);
    QVERIFY(token.value->has_value());
    QVERIFY2(token.value->value().bytes() == keyringToken, "not the token in gh's keyring entry");
}

void TestGhCli::stuckGhIsStopped()
{
    // gh opens its hosts file and waits there for a writer that never comes.
    const QByteArray fifo = QFile::encodeName(m_config->filePath(QStringLiteral("hosts.yml")));
    QCOMPARE(mkfifo(fifo.constData(), 0600), 0);

    QTest::ignoreMessage(QtWarningMsg, "gh gave no answer for github.com within 5 s; stopped it");
    const auto got = runTask(GhCli::token(QStringLiteral("github.com")));
    QVERIFY(!got.error);
    QVERIFY(!got.value->has_value());

    // Nobody reads the pipe any more: gh is gone, not left behind.
    const int fd = open(fifo.constData(), O_WRONLY | O_NONBLOCK);
    const int error = errno;
    if (fd >= 0)
        close(fd);
    QCOMPARE(fd, -1);
    QCOMPARE(error, ENXIO);
}

void TestGhCli::hostsOnTheCommandLine_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("asked");

    // The first row shows that a task that runs gh is still under way when
    // the call returns; refused hosts are answered before anything starts.
    QTest::newRow("a plain host is asked about") << "github.com" << true;
    QTest::newRow("an option") << "-x" << false;
    QTest::newRow("gh's own option") << "--hostname" << false;
    QTest::newRow("a space") << "a b" << false;
    QTest::newRow("a shell's separator") << "x;y" << false;
    QTest::newRow("a command substitution") << "$(id)" << false;
    QTest::newRow("a new line") << "github.com\n--help" << false;
    QTest::newRow("a path") << "ghe.example.com/path" << false;
    QTest::newRow("a URL") << "https://github.com" << false;
    QTest::newRow("nothing") << "" << false;
    QTest::newRow("a label starting with '-'") << "ghe.-x.com" << false;
    QTest::newRow("an empty label") << "ghe..com" << false;
    QTest::newRow("a port out of range") << "ghe.example.com:65536" << false;
    QTest::newRow("a port of nothing") << "ghe.example.com:" << false;
    QTest::newRow("a user before the host") << "me@github.com" << false;
    QTest::newRow("capitals") << "GitHub.com" << false;
}

void TestGhCli::hostsOnTheCommandLine()
{
    QFETCH(QString, host);
    QFETCH(bool, asked);
    writeConfig(Layout::OneAccountPerHost, usualSignIns);

    auto login = GhCli::login(host);
    QCOMPARE(login.isReady(), !asked);
    const auto gotLogin = runTask(std::move(login));
    QVERIFY(!gotLogin.error);
    QCOMPARE(gotLogin.value->has_value(), asked);

    auto token = GhCli::token(host);
    QCOMPARE(token.isReady(), !asked);
    const auto gotToken = runTask(std::move(token));
    QVERIFY(!gotToken.error);
    QCOMPARE(gotToken.value->has_value(), asked);
}

void TestGhCli::withoutGh()
{
    writeConfig(Layout::OneAccountPerHost, usualSignIns);
    QTemporaryDir emptyPath;
    QVERIFY(emptyPath.isValid());
    qputenv("PATH", QFile::encodeName(emptyPath.path()));

    QVERIFY(!GhCli::isInstalled());
    auto login = GhCli::login(QStringLiteral("github.com"));
    QVERIFY(login.isReady());
    QVERIFY(!runTask(std::move(login)).value->has_value());
    auto token = GhCli::token(QStringLiteral("github.com"));
    QVERIFY(token.isReady());
    QVERIFY(!runTask(std::move(token)).value->has_value());
}

QTEST_GUILESS_MAIN(TestGhCli)
#include "tst_ghcli.moc"
