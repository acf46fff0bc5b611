#include "app/UpdateCheck.h"
#include "app/UpdateDialog.h"
#include "FakeGitHubServer.h"
#include "RunTask.h"

#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QTest>

using namespace velkarin;
using namespace velkarin::test;
using namespace Qt::StringLiterals;


namespace {

QString describe(const UpdateCheck::Outcome &outcome)
{
    switch (outcome.state) {
    case UpdateCheck::Outcome::State::Disabled: return u"disabled"_s;
    case UpdateCheck::Outcome::State::UpToDate: return u"up to date "_s + outcome.version;
    case UpdateCheck::Outcome::State::Available:
        return u"available "_s + outcome.version + u' ' + outcome.page.toString();
    case UpdateCheck::Outcome::State::Failed: break;
    }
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
        QTest::newRow("newer but an http page: not offered")
            << QByteArray("{\"tag_name\":\"9.0\",\"html_url\":\"http://example.org/r\"}") << u"failed"_s;
        QTest::newRow("newer but a page with user info: not offered")
            << QByteArray("{\"tag_name\":\"9.0\",\"html_url\":\"https://example.org@evil.example/r\"}")
            << u"failed"_s;
        QTest::newRow("a link as the tag is no version")
            << QByteArray("{\"tag_name\":\"<a href=\\\"file:///etc/passwd\\\">9.0</a>\",\"html_url\":\"https://example.org\"}")
            << u"failed"_s;
        QTest::newRow("a tag with words after the version") << QByteArray("{\"tag_name\":\"9.0 click here\"}")
                                                           << u"failed"_s;
        QTest::newRow("upper-case V") << QByteArray("{\"tag_name\":\"V0.0.1\"}") << u"up to date 0.0.1"_s;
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
        QTest::newRow("a 64 MB feed is not read whole")
            << QStringList{u"--huge-unsized"_s, u"/releases/latest"_s, u"64"_s} << u"failed: far too large"_s;
        QTest::newRow("a feed that drips never ends on its own")
            << QStringList{u"--body"_s, u"/releases/latest"_s, u"{\"tag_name\":\"v1.0.0\"}"_s, u"--drip"_s,
                           u"/releases/latest"_s, u"10"_s}
            << u"failed: did not answer in time"_s;
    }

    void fetchesTheFeed()
    {
        QFETCH(QStringList, serverArgs);
        QFETCH(QString, expected);
        FakeGitHubServer server(serverArgs);
        QVERIFY(server.isRunning());
        QNetworkAccessManager network;
        const auto outcome =
            runTask(UpdateCheck::run(network, QUrl(server.baseUrl() + u"/releases/latest"_s), u"0.1.0"_s, 2000));
        QVERIFY(outcome.value);
        const QString got = describe(*outcome.value);
        if (expected.startsWith(u"failed: "_s)) {
            QCOMPARE(got, u"failed"_s);
            QVERIFY2(outcome.value->reason.contains(expected.mid(8)), qPrintable(outcome.value->reason));
        } else {
            QCOMPARE(got, expected);
        }
        // The feed never gets the GitHub token.
        QVERIFY(!server.requests().first().value("authorization"_L1).toObject().value("present"_L1).toBool());
    }

    void clearTextFeedIsRefusedBeforeSending()
    {
        QNetworkAccessManager network;
        const auto outcome = runTask(UpdateCheck::run(network, QUrl(u"http://releases.example.invalid/latest"_s),
                                                      u"0.1.0"_s));
        QVERIFY(outcome.value);
        QCOMPARE(describe(*outcome.value), u"failed"_s);
    }

    void dialogShowsFeedTextAsPlainText_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::newRow("a link") << u"<a href=\"file:///etc/passwd\">details</a>"_s;
        QTest::newRow("markup") << u"<b>bold</b> <img src=\"x\">"_s;
    }
    void dialogShowsFeedTextAsPlainText()
    {
        QFETCH(QString, reason);
        QList<QUrl> opened;
        QMessageBox *box = UpdateDialog::create(UpdateCheck::Outcome::failed(reason), u"0.1.0"_s,
                                                [&opened](const QUrl &url) { opened << url; });
        box->open();
        bool shown = false;
        for (QLabel *label : box->findChildren<QLabel *>()) {
            if (label->text().isEmpty() || label->text() != reason)
                continue;
            shown = true;
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        QVERIFY2(shown, "the feed's text is not shown as it came");
        box->close();
        QVERIFY(opened.isEmpty());
    }

    void dialogOpensOnlyTheCheckedPage()
    {
        QList<QUrl> opened;
        QMessageBox *box = UpdateDialog::create(UpdateCheck::Outcome::available(u"9.0"_s, QUrl(u"https://example.org/r"_s)),
                                                u"0.1.0"_s, [&opened](const QUrl &url) { opened << url; });
        box->open();
        QPushButton *open = nullptr;
        for (QAbstractButton *button : box->buttons())
            if (button->text() == u"Open release page"_s)
                open = qobject_cast<QPushButton *>(button);
        QVERIFY(open);
        open->click();
        QCOMPARE(opened, QList<QUrl>{QUrl(u"https://example.org/r"_s)});
    }
};

QTEST_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
