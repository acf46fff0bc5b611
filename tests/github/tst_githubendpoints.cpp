#include "BuildConfig.h"
#include "github/GitHubEndpoints.h"

#include <QTest>

using namespace Qt::StringLiterals;
using velkarin::GitHubEndpoints;

class TestGitHubEndpoints : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void acceptableBase_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << u"https://api.github.com"_s << true;
        QTest::newRow("https enterprise with path") << u"https://ghe.example.com/api/v3"_s << true;
        QTest::newRow("https upper-case scheme") << u"HTTPS://api.github.com"_s << true;
        QTest::newRow("http on 127.0.0.1") << u"http://127.0.0.1:8080"_s << true;
        QTest::newRow("http anywhere in 127/8") << u"http://127.45.6.7"_s << true;
        QTest::newRow("http on localhost") << u"http://localhost:3000"_s << true;
        QTest::newRow("http on ::1") << u"http://[::1]:3000"_s << true;
        QTest::newRow("http elsewhere refused") << u"http://api.github.com"_s << false;
        QTest::newRow("http on a LAN address refused") << u"http://192.168.1.5"_s << false;
        QTest::newRow("http on a host named like loopback refused") << u"http://127.0.0.1.example.com"_s << false;
        QTest::newRow("http on 0.0.0.0 refused") << u"http://0.0.0.0:80"_s << false;
        QTest::newRow("other scheme refused") << u"ftp://127.0.0.1"_s << false;
        QTest::newRow("no scheme refused") << u"api.github.com"_s << false;
        QTest::newRow("empty refused") << u""_s << false;
        QTest::newRow("user info refused") << u"https://user:pw@api.github.com"_s << false;
        QTest::newRow("query refused") << u"https://api.github.com?x=1"_s << false;
        QTest::newRow("invalid refused") << u"https://api github com"_s << false;
    }
    void acceptableBase()
    {
        QFETCH(QString, base);
        QFETCH(bool, accepted);
        QCOMPARE(GitHubEndpoints::isAcceptableBase(base), accepted);
        const GitHubEndpoints endpoints(base, u"https://github.com"_s);
        QCOMPARE(endpoints.isUsable(), accepted);
        QCOMPARE(endpoints.problem().isEmpty(), accepted);
    }

    void refusalNamesTheReasonAndNeverTheSecret_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("reason");
        QTest::newRow("token as password, https") << u"https://x-access-token:ghp_secret123@ghe.example"_s
                                                  << u"carries a user name or password"_s;
        QTest::newRow("token as user name, http") << u"http://ghp_secret123@ghe.example"_s
                                                  << u"carries a user name or password"_s;
        QTest::newRow("clear text elsewhere") << u"http://ghe.example"_s << u"must be https"_s;
        QTest::newRow("query") << u"https://ghe.example?x=1"_s << u"query or fragment"_s;
    }
    void refusalNamesTheReasonAndNeverTheSecret()
    {
        QFETCH(QString, base);
        QFETCH(QString, reason);
        const QString problem = GitHubEndpoints(base, u"https://github.com"_s).problem();
        QVERIFY2(problem.contains(reason), qPrintable(problem));
        QVERIFY2(!problem.contains(u"ghp_secret123"_s) && !problem.contains(u"x-access-token"_s), qPrintable(problem));
    }

    void webBaseIsCheckedToo()
    {
        const GitHubEndpoints endpoints(u"https://api.github.com"_s, u"http://github.com"_s);
        QVERIFY(!endpoints.isUsable());
        QVERIFY(endpoints.problem().contains(u"web"_s));
    }

    void trailingSlashesDropped()
    {
        const GitHubEndpoints endpoints(u"https://ghe.example.com/api/v3//"_s, u"https://ghe.example.com/"_s);
        QCOMPARE(endpoints.apiBase(), u"https://ghe.example.com/api/v3"_s);
        QCOMPARE(endpoints.webBase(), u"https://ghe.example.com"_s);
    }

    void environment_data()
    {
        QTest::addColumn<QString>("apiOverride");
        QTest::addColumn<QString>("webOverride");
        QTest::addColumn<QString>("api");
        QTest::addColumn<QString>("web");
        const QString builtApi = QString::fromUtf8(velkarin::build::githubApiUrl);
        const QString builtWeb = QString::fromUtf8(velkarin::build::githubWebUrl);
        QTest::newRow("no overrides: build settings") << QString() << QString() << builtApi << builtWeb;
        QTest::newRow("empty overrides ignored") << u""_s << u""_s << builtApi << builtWeb;
        QTest::newRow("both overridden") << u"http://127.0.0.1:9/"_s << u"http://127.0.0.1:10"_s
                                         << u"http://127.0.0.1:9"_s << u"http://127.0.0.1:10"_s;
        QTest::newRow("api only") << u"https://ghe.example.com/api/v3"_s << QString()
                                  << u"https://ghe.example.com/api/v3"_s << builtWeb;
    }
    void environment()
    {
        QFETCH(QString, apiOverride);
        QFETCH(QString, webOverride);
        QFETCH(QString, api);
        QFETCH(QString, web);
        QProcessEnvironment env;
        if (!apiOverride.isNull())
            env.insert(u"VELKARIN_GITHUB_API_URL"_s, apiOverride);
        if (!webOverride.isNull())
            env.insert(u"VELKARIN_GITHUB_WEB_URL"_s, webOverride);
        const GitHubEndpoints endpoints = GitHubEndpoints::fromEnvironment(env);
        QCOMPARE(endpoints.apiBase(), api);
        QCOMPARE(endpoints.webBase(), web);
    }
};

QTEST_GUILESS_MAIN(TestGitHubEndpoints)
#include "tst_githubendpoints.moc"
