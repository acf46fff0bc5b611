// The saved catalogue's format across versions: a file an earlier version
// wrote loads here, and a file this version writes reads, for an earlier
// version, as the same catalogue without the marks it does not know.
#include "core/Cache.h"
#include "core/ItemJson.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace velkarin;
using namespace Qt::StringLiterals;

namespace {

QString fixture(const char *name)
{
    return QStringLiteral(VELKARIN_SOURCE_DIR "/tests/core/fixtures/") + QLatin1StringView(name);
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Item repo(const QString &owner, const QString &name, bool isPrivate, std::optional<QString> pushedAt,
          Item::Marks marks = {})
{
    const QString url = u"https://github.com/"_s + owner + u'/' + name;
    return Item(url, Kind::Repo, name, owner, url, isPrivate, std::move(pushedAt), marks);
}

// What both fixtures hold, with this version's marks.
Items marked()
{
    using M = Item::Mark;
    return {Item(u"https://github.com/acme"_s, Kind::Org, u"acme"_s, u"Organization"_s, u"https://github.com/acme"_s,
                 false, std::nullopt),
            repo(u"acme"_s, u"site"_s, false, u"2026-11-30T08:15:00Z"_s),
            repo(u"acme"_s, u"old-site"_s, false, u"2019-03-01T10:00:00Z"_s, M::Archived),
            repo(u"mara-k"_s, u"qtbase"_s, false, u"2026-10-02T12:00:00Z"_s, M::Fork),
            repo(u"mara-k"_s, u"legacy-fork"_s, true, std::nullopt, M::Archived | M::Fork),
            repo(u"mara-k"_s, u"r\u00e9sum\u00e9"_s, true, u"2026-12-01T09:00:00Z"_s),
            repo(u"torvalds"_s, u"linux"_s, false, u"2026-12-17T20:00:00Z"_s, M::Starred)};
}

Items unmarked()
{
    Items items = marked();
    for (Item &item : items)
        item = item.withMarks({});
    return items;
}

} // namespace

class TestCacheFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void earlierCacheLoads()
    {
        const Cache::Loaded loaded = Cache::read(fixture("catalogue-before-marks.items"));
        QCOMPARE(loaded.state, Cache::Loaded::State::Read);
        QCOMPARE(loaded.items, unmarked());
        for (const Item &item : loaded.items)
            QCOMPARE(item.marks(), Item::Marks());
        // A catalogue without marks is written byte for byte as before.
        QCOMPARE(ItemJson::encodeList(unmarked()), bytesOf(fixture("catalogue-before-marks.items")));
    }

    void newCacheLoadsWithItsMarks()
    {
        QCOMPARE(ItemJson::encodeList(marked()), bytesOf(fixture("catalogue-with-marks.items")));
        const Cache::Loaded loaded = Cache::read(fixture("catalogue-with-marks.items"));
        QCOMPARE(loaded.state, Cache::Loaded::State::Read);
        QCOMPARE(loaded.items, marked());
    }

    // An earlier version requires, of each element, the five texts as strings,
    // "isPrivate" as a boolean, "pushedAt" as a string when there, a kind it
    // knows; it skips members it does not know. Read so, the new file is the
    // earlier file: the same items, in the same order, without marks.
    void earlierVersionReadsTheNewCacheAsTheSameCatalogue()
    {
        const QJsonDocument written = QJsonDocument::fromJson(bytesOf(fixture("catalogue-with-marks.items")));
        const QJsonDocument earlier = QJsonDocument::fromJson(bytesOf(fixture("catalogue-before-marks.items")));
        QVERIFY(written.isArray());
        const QJsonArray elements = written.array();
        QCOMPARE(elements.size(), earlier.array().size());
        const QStringList known{u"id"_s, u"kind"_s, u"title"_s, u"subtitle"_s, u"url"_s, u"isPrivate"_s, u"pushedAt"_s};
        for (qsizetype i = 0; i < elements.size(); ++i) {
            QJsonObject object = elements.at(i).toObject();
            for (const char *text : {"id", "kind", "title", "subtitle", "url"})
                QVERIFY2(object.value(QLatin1StringView(text)).isString(), text);
            QVERIFY(object.value(u"isPrivate"_s).isBool());
            QVERIFY(!object.contains(u"pushedAt"_s) || object.value(u"pushedAt"_s).isString());
            QVERIFY(object.value(u"kind"_s) == u"repo"_s || object.value(u"kind"_s) == u"org"_s);
            for (const QString &key : object.keys()) {
                if (!known.contains(key)) {
                    QVERIFY2(object.value(key).isBool(), qPrintable(key));
                    object.remove(key);
                }
            }
            QCOMPARE(object, earlier.array().at(i).toObject());
        }
    }

    void marksAreBooleansOrTheFileIsDamaged_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<int>("marks");
        const QByteArray head = "[{\"id\":\"u\",\"kind\":\"repo\",\"title\":\"t\",\"subtitle\":\"s\",\"url\":\"u\","
                                "\"isPrivate\":false";
        QTest::newRow("false is no mark") << head + ",\"archived\":false,\"fork\":false}]" << true << 0;
        QTest::newRow("all three") << head + ",\"archived\":true,\"fork\":true,\"starred\":true}]" << true << 7;
        QTest::newRow("a later version's unknown mark") << head + ",\"template\":true}]" << true << 0;
        QTest::newRow("a string") << head + ",\"fork\":\"yes\"}]" << false << 0;
        QTest::newRow("null") << head + ",\"archived\":null}]" << false << 0;
    }

    void marksAreBooleansOrTheFileIsDamaged()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, usable);
        QFETCH(int, marks);
        const std::optional<Items> items = ItemJson::decodeList(json);
        QCOMPARE(items.has_value(), usable);
        if (items)
            QCOMPARE(items->first().marks().toInt(), marks);
    }
};

QTEST_APPLESS_MAIN(TestCacheFormat)
#include "tst_cacheformat.moc"
