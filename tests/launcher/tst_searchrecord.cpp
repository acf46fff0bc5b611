// A result as `velkarin --search` prints it. The running instance's answer
// comes over the bus, where any program could own our name: it is read with
// the same bounds as our own items.
#include "launcher/SearchRecord.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace velkarin;
using namespace Qt::StringLiterals;

namespace {

QVariantMap good()
{
    return {{u"title"_s, u"velkarin"_s}, {u"owner"_s, u"acme"_s}, {u"url"_s, u"https://github.com/acme/velkarin"_s},
            {u"kind"_s, u"repo"_s}, {u"private"_s, true}};
}

} // namespace

class TestSearchRecord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linesOfAnItem()
    {
        const Item item(u"i"_s, Kind::Org, u"ac\tme"_s, u"Organization"_s, u"https://github.com/acme"_s, false,
                        std::nullopt);
        const SearchRecord record = SearchRecord::fromItem(item);
        // A tab in a title must not shift the columns a script cuts.
        QCOMPARE(record.tabLine(), QByteArray("ac me\tOrganization\thttps://github.com/acme"));
        const QUrl webBase(u"https://github.com"_s);
        const QJsonObject json = QJsonDocument::fromJson(record.jsonLine(webBase)).object();
        QCOMPARE(json.value(u"kind"_s).toString(), u"org"_s);
        QCOMPARE(json.value(u"title"_s).toString(), u"ac me"_s);
        QVERIFY(!json.contains(u"clone_https"_s)); // organisations have none
        QVERIFY(!record.jsonLine(webBase).contains('\n'));
        QCOMPARE(SearchRecord::fromMap(record.toMap())->tabLine(), record.tabLine());
    }

    // With several accounts each record names its own, and its clone commands
    // come from its own host.
    void recordsCarryTheirAccount()
    {
        Sites sites;
        sites.add({u"default"_s, u"github.com"_s, u"octocat"_s, QUrl(u"https://github.com"_s)});
        sites.add({u"b1"_s, u"ghe.example.com/dev"_s, u"mona"_s, QUrl(u"https://ghe.example.com/dev"_s)});
        const QString url = u"https://ghe.example.com/dev/acme/tool"_s;
        const Item item = Item(url, Kind::Repo, u"tool"_s, u"acme"_s, url, false, std::nullopt).withAccount(u"b1"_s);
        const SearchRecord record = SearchRecord::fromItem(item, sites);
        const QJsonObject json = QJsonDocument::fromJson(record.jsonLine(sites)).object();
        QCOMPARE(json.value(u"account"_s).toString(), u"ghe.example.com/dev"_s);
        QCOMPARE(json.value(u"clone_https"_s).toString(), u"https://ghe.example.com/dev/acme/tool.git"_s);
        // Over the bus and back, as `velkarin --search` reads the running instance.
        QCOMPARE(SearchRecord::fromMap(record.toMap())->account, u"ghe.example.com/dev"_s);
        // An instance of an earlier version sends no account.
        QVERIFY(SearchRecord::fromMap(good()).has_value());
        QCOMPARE(SearchRecord::fromMap(good())->account, QString());
    }

    void repositoriesCarryCloneUrls_data()
    {
        QTest::addColumn<QString>("webBase");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("https");
        QTest::addColumn<QString>("ssh");
        QTest::newRow("github.com") << u"https://github.com"_s << u"https://github.com/octo/cat"_s
                                    << u"https://github.com/octo/cat.git"_s << u"git@github.com:octo/cat.git"_s;
        QTest::newRow("Enterprise") << u"https://ghe.example.com/gh"_s << u"https://ghe.example.com/gh/t/x"_s
                                    << u"https://ghe.example.com/gh/t/x.git"_s << u"git@ghe.example.com:t/x.git"_s;
        QTest::newRow("not on the web base: none") << u"https://github.com"_s << u"https://evil.example/octo/cat"_s
                                                   << QString() << QString();
    }
    void repositoriesCarryCloneUrls()
    {
        QFETCH(QString, webBase);
        QFETCH(QString, url);
        QFETCH(QString, https);
        QFETCH(QString, ssh);
        const SearchRecord record =
            SearchRecord::fromItem(Item(url, Kind::Repo, u"cat"_s, u"octo"_s, url, false, std::nullopt));
        const QJsonObject json = QJsonDocument::fromJson(record.jsonLine(QUrl(webBase))).object();
        QCOMPARE(json.value(u"clone_https"_s).toString(), https);
        QCOMPARE(json.value(u"clone_ssh"_s).toString(), ssh);
    }

    void mapsFromTheBus_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value"); // invalid: the key is removed
        QTest::addColumn<bool>("accepted");
        QTest::newRow("as sent") << u"title"_s << QVariant(u"velkarin"_s) << true;
        QTest::newRow("title missing") << u"title"_s << QVariant() << false;
        QTest::newRow("title a number") << u"title"_s << QVariant(5) << false;
        QTest::newRow("private a string") << u"private"_s << QVariant(u"true"_s) << false;
        QTest::newRow("unknown kind") << u"kind"_s << QVariant(u"user"_s) << false;
        QTest::newRow("URL beyond 2048") << u"url"_s << QVariant(u"https://github.com/"_s + QString(2048, u'x'))
                                         << false;
    }
    void mapsFromTheBus()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(bool, accepted);
        QVariantMap map = good();
        if (value.isValid())
            map.insert(key, value);
        else
            map.remove(key);
        QCOMPARE(SearchRecord::fromMap(map).has_value(), accepted);
    }

    void longTextsFromTheBusAreCut()
    {
        QVariantMap map = good();
        map.insert(u"title"_s, QString(100000, u'a'));
        map.insert(u"owner"_s, u"line\nbreak"_s + QString(500, u'b'));
        const auto record = SearchRecord::fromMap(map);
        QVERIFY(record);
        QCOMPARE(record->title.size(), 255);
        QCOMPARE(record->owner.size(), 100);
        QVERIFY(!record->tabLine().contains('\n'));
    }
};

QTEST_APPLESS_MAIN(TestSearchRecord)
#include "tst_searchrecord.moc"
