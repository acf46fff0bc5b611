#include "FakeGitHubServer.h"
#include "RunTask.h"
#include "UpdateCheck.h"

#include <QNetworkAccessManager>
#include <QTest>

using namespace velkarin;
using namespace velkarin::test;
using namespace Qt::StringLiterals;


namespace {

QString describe(const UpdateCheck::Outcome &outcome)
{
    if (std::holds_alternative<UpdateCheck::Disabled>(outcome))
        return u"disabled"_s;
    if (const auto *u = std::get_if<UpdateCheck::UpToDate>(&outcome))
        return u"up to date "_s + u->latest;
    if (const auto *a = std::get_if<UpdateCheck::Available>(&outcome))
        return u"available "_s + a->version + u' ' + a->page.toString();
    return u"failed"_s;
}

} // namespace

class TestUpdateCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void compareVersions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        QTest::newRow("equal") << u"1.2.3"_s << u"1.2.3"_s << 0;
        QTest::newRow("v prefix ignored") << u"v1.2.3"_s << u"1.2.3"_s << 0;
        QTest::newRow("numeric, not text") << u"1.10.0"_s << u"1.9.9"_s << 1;
        QTest::newRow("missing part is zero") << u"1.2"_s << u"1.2.0"_s << 0;
        QTest::newRow("older") << u"0.1.0"_s << u"0.2.0"_s << -1;
    }

    void compareVersions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QCOMPARE(UpdateCheck::compareVersions(a, b), order);
        QCOMPARE(UpdateCheck::compareVersions(b, a), -order);
    }

    void interpret_data()
    {
        QTest::addColumn<QByteArray>("feed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("newer") << QByteArray("{\"tag_name\":\"v0.2.0\",\"html_url\":\"https://example.org/r/0.2.0\"}")
                               << u"available 0.2.0 https://example.org/r/0.2.0"_s;
        QTest::newRow("same") << QByteArray("{\"tag_name\":\"v0.1.0\",\"html_url\":\"https://example.org/r\"}")
                              << u"up to date 0.1.0"_s;
        QTest::newRow("older") << QByteArray("{\"tag_name\":\"0.0.9\"}") << u"up to date 0.0.9"_s;
        QTest::newRow("no tag") << QByteArray("{\"html_url\":\"https://example.org\"}") << u"failed"_s;
        QTest::newRow("not JSON") << QByteArray("<html>") << u"failed"_s;
        QTest::newRow("newer but a file: page is not offered")
            << QByteArray("{\"tag_name\":\"9.0\",\"html_url\":\"file:///etc/passwd\"}") << u"failed"_s;
    }

    void interpret()
    {
        QFETCH(QByteArray, feed);
        QFETCH(QString, expected);
        QCOMPARE(describe(UpdateCheck::interpret(feed, u"0.1.0"_s)), expected);
    }

    void emptyFeedMeansDisabled()
    {
        QNetworkAccessManager network;
        const auto outcome = runTask(UpdateCheck::run(network, QUrl(), u"0.1.0"_s));
        QVERIFY(outcome.value);
        QCOMPARE(describe(*outcome.value), u"disabled"_s);
    }

    void fetchesTheFeed_data()
    {
        QTest::addColumn<QStringList>("serverArgs");
        QTest::addColumn<QString>("expected");
        QTest::newRow("newer release")
            << QStringList{u"--body"_s, u"/releases/latest"_s, u"{\"tag_name\":\"v1.0.0\",\"html_url\":\"https://example.org/v1\"}"_s}
            << u"available 1.0.0 https://example.org/v1"_s;
        QTest::newRow("server error") << QStringList{u"--status"_s, u"/releases/latest"_s, u"500"_s} << u"failed"_s;
    }

    void fetchesTheFeed()
    {
        QFETCH(QStringList, serverArgs);
        QFETCH(QString, expected);
        FakeGitHubServer server(serverArgs);
        QVERIFY(server.isRunning());
        QNetworkAccessManager network;
        const auto outcome = runTask(UpdateCheck::run(network, QUrl(server.baseUrl() + u"/releases/latest"_s), u"0.1.0"_s));
        QVERIFY(outcome.value);
        QCOMPARE(describe(*outcome.value), expected);
        // The feed never gets the GitHub token.
        QVERIFY(!server.requests().first().value("authorization"_L1).toObject().value("present"_L1).toBool());
    }
};

QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
