/*
 * Pins the JSON form of an item and the rules for comparing two items. Encoding is held to exact
 * bytes, decoding to what it accepts and refuses, and a round trip ties the two together. Decoding
 * is all or nothing: one bad element costs the whole list. Each function ending in _data fills a
 * table, and the test of the same name without that ending runs once per row.
 */
#include "core/Item.h"
#include "core/ItemJson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace velkarin;
using namespace Qt::StringLiterals;

namespace {

// The defaults give a public repository with a push time. Passing std::nullopt is how a test gets
// an item whose pushedAt is absent, which is not the same as empty.
Item sample(bool isPrivate = false, std::optional<QString> pushedAt = u"2024-05-01T12:00:00Z"_s)
{
    return Item(u"https://github.com/bob/tools"_s, Kind::Repo, u"tools"_s, u"bob"_s,
                u"https://github.com/bob/tools"_s, isPrivate, std::move(pushedAt));
}

// The closing brace is missing, so a row appends either "}" alone or further members and then the
// brace. The six members the decoder requires are already here.
const char validObject[] = R"({"id":"i","kind":"repo","title":"t","subtitle":"s","url":"u","isPrivate":true)";

} // namespace

class TestItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kindRawText_data();
    void kindRawText();
    void encodeWritesFieldOrderAndOmitsAbsentPushedAt();
    void roundTrip_data();
    void roundTrip();
    void decodeElement_data();
    void decodeElement();
    void oneBadElementFailsTheDocument_data();
    void oneBadElementFailsTheDocument();
    void equalityAndHash_data();
    void equalityAndHash();
};

void TestItem::kindRawText_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<int>("kind"); // -1: no kind
    QTest::newRow("repo") << u"repo"_s << int(Kind::Repo);
    QTest::newRow("org") << u"org"_s << int(Kind::Org);
    // Raw texts match exactly: neither another case nor a surrounding blank is forgiven.
    QTest::newRow("other case") << u"Repo"_s << -1;
    QTest::newRow("upper org") << u"ORG"_s << -1;
    QTest::newRow("empty") << QString() << -1;
    QTest::newRow("team") << u"team"_s << -1;
    QTest::newRow("padded") << u" repo"_s << -1;
}

void TestItem::kindRawText()
{
    QFETCH(QString, raw);
    QFETCH(int, kind);
    const auto parsed = kindFromRaw(raw);
    // -1 stands for a text without a kind, so this comparison relies on the enumerators having
    // values of zero or more.
    QCOMPARE(parsed.has_value(), kind >= 0);
    if (parsed) {
        QCOMPARE(int(*parsed), kind);
        // The way back must give the same text, or a written item would not load again.
        QCOMPARE(kindToRaw(*parsed), raw);
    }
}

void TestItem::encodeWritesFieldOrderAndOmitsAbsentPushedAt()
{
    // Compared as bytes, because a parsed QJsonObject sorts its keys and could not show a wrong
    // field order.
    const QByteArray expected = "{\"id\":\"https://github.com/bob/tools\",\"kind\":\"repo\",\"title\":\"tools\","
                                "\"subtitle\":\"bob\",\"url\":\"https://github.com/bob/tools\",\"isPrivate\":true,"
                                "\"pushedAt\":\"2024-05-01T12:00:00Z\"}";
    QCOMPARE(ItemJson::encode(sample(true)), expected);
    // Order does not matter here, so the output is parsed: seven members less pushedAt leave six.
    // An absent push time leaves the key out instead of writing null.
    const QJsonObject noPush = QJsonDocument::fromJson(ItemJson::encode(sample(false, std::nullopt))).object();
    QCOMPARE(noPush.size(), 6);
    QVERIFY(!noPush.contains(u"pushedAt"_s));
    QCOMPARE(ItemJson::encodeList({}), "[]");
}

void TestItem::roundTrip_data()
{
    QTest::addColumn<Items>("items");
    QTest::newRow("empty list") << Items{};
    QTest::newRow("both kinds, pushedAt present and absent")
        << Items{Item(u"https://github.com/acme"_s, Kind::Org, u"acme"_s, u"Organization"_s,
                      u"https://github.com/acme"_s, false, std::nullopt),
                 sample(true), sample(false, std::nullopt)};
    // The empty pushedAt is present and has to come back present. U+1F600 is a surrogate pair in
    // UTF-16, so it also checks that pairs survive the trip through UTF-8.
    QTest::newRow("quotes, backslashes, control and non-ASCII characters")
        << Items{Item(u"a\"b\\c"_s, Kind::Repo, u"t\u0001\n\t\u00e9\U0001F600"_s, u""_s,
                      u"u\u2028/"_s, false, u""_s)};
}

void TestItem::roundTrip()
{
    QFETCH(Items, items);
    const auto decoded = ItemJson::decodeList(ItemJson::encodeList(items));
    // Ends the test on a failed decode, before the empty optional would be dereferenced.
    QVERIFY(decoded);
    QCOMPARE(*decoded, items);
}

void TestItem::decodeElement_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("hasPushedAt");

    const QByteArray base(validObject);
    QTest::newRow("six keys") << base + "}" << true << false;
    // Null is accepted for pushedAt alone, as the one optional member; the "null title" row below
    // shows it refused for a required one.
    QTest::newRow("null pushedAt is absent") << base + R"(,"pushedAt":null})" << true << false;
    QTest::newRow("pushedAt present") << base + R"(,"pushedAt":"x"})" << true << true;
    QTest::newRow("unknown key ignored") << base + R"(,"stars":5,"extra":{"a":[1]}})" << true << false;
    QTest::newRow("keys in any order, escaped slash and unicode escapes")
        << QByteArray(R"({"isPrivate":false,"url":"https:\/\/x","subtitle":"","title":"caf\u00e9","kind":"org","id":"i"})")
        << true << false;
    // Optional does not mean unchecked: when pushedAt is there with a wrong type, the element is
    // refused.
    QTest::newRow("pushedAt a number") << base + R"(,"pushedAt":5})" << false << false;
    QTest::newRow("missing subtitle")
        << QByteArray(R"({"id":"i","kind":"repo","title":"t","url":"u","isPrivate":true})") << false << false;
    QTest::newRow("missing isPrivate")
        << QByteArray(R"({"id":"i","kind":"repo","title":"t","subtitle":"s","url":"u"})") << false << false;
    QTest::newRow("null title")
        << QByteArray(R"({"id":"i","kind":"repo","title":null,"subtitle":"s","url":"u","isPrivate":true})") << false << false;
    QTest::newRow("number id")
        << QByteArray(R"({"id":7,"kind":"repo","title":"t","subtitle":"s","url":"u","isPrivate":true})") << false << false;
    QTest::newRow("string isPrivate")
        << QByteArray(R"({"id":"i","kind":"repo","title":"t","subtitle":"s","url":"u","isPrivate":"true"})") << false << false;
    QTest::newRow("kind in other case")
        << QByteArray(R"({"id":"i","kind":"Repo","title":"t","subtitle":"s","url":"u","isPrivate":true})") << false << false;
    QTest::newRow("kind team")
        << QByteArray(R"({"id":"i","kind":"team","title":"t","subtitle":"s","url":"u","isPrivate":true})") << false << false;
    QTest::newRow("not an object") << QByteArray(R"("repo")") << false << false;
}

void TestItem::decodeElement()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    QFETCH(bool, hasPushedAt);
    // The decoder takes a list, so the single element is wrapped in brackets.
    const auto items = ItemJson::decodeList("[" + json + "]");
    QCOMPARE(items.has_value(), ok);
    if (ok) {
        QCOMPARE(items->size(), 1);
        QCOMPARE(items->first().pushedAt().has_value(), hasPushedAt);
    }
}

void TestItem::oneBadElementFailsTheDocument_data()
{
    QTest::addColumn<QByteArray>("json");
    const QByteArray good = QByteArray(validObject) + "}";
    // Complete and well formed apart from its kind, so the kind alone makes the decode fail.
    const QByteArray team(R"({"id":"i","kind":"team","title":"t","subtitle":"s","url":"u","isPrivate":true})");
    QTest::newRow("bad element last") << "[" + good + "," + good + "," + team + "]";
    QTest::newRow("bad element first") << "[" + team + "," + good + "]";
    QTest::newRow("not an array") << good;
    QTest::newRow("not JSON") << QByteArray("not json");
    // The first 20 characters end inside the kind's text, at "re, so both the object and the array
    // are left open.
    QTest::newRow("truncated") << "[" + good.left(20);
    QTest::newRow("empty bytes") << QByteArray();
    QTest::newRow("null element") << "[" + good + ",null]";
}

void TestItem::oneBadElementFailsTheDocument()
{
    QFETCH(QByteArray, json);
    ItemJson::DecodeError error;
    QVERIFY(!ItemJson::decodeList(json, &error));
    // A caller that asks for the error must get a text for every kind of failure, from bad JSON to
    // a bad element.
    QVERIFY(!error.message.isEmpty());
}

void TestItem::equalityAndHash_data()
{
    QTest::addColumn<Item>("a");
    QTest::addColumn<Item>("b");
    QTest::addColumn<bool>("equal");
    // Id, subtitle and url are fixed, so two items differ in nothing but what a row passes.
    const auto with = [](QString title, Kind kind = Kind::Repo, bool priv = false,
                         std::optional<QString> pushed = std::nullopt) {
        return Item(u"id"_s, kind, std::move(title), u"s"_s, u"u"_s, priv, std::move(pushed));
    };
    QTest::newRow("same seven values") << with(u"t"_s) << with(u"t"_s) << true;
    // One é is a single code point, the other an e with a combining accent. They count as equal,
    // so the hash must agree too; hashing the raw UTF-16 units would break this row.
    QTest::newRow("precomposed and combining forms") << with(u"caf\u00e9"_s) << with(u"cafe\u0301"_s) << true;
    QTest::newRow("isPrivate differs") << with(u"t"_s, Kind::Repo, false) << with(u"t"_s, Kind::Repo, true) << false;
    QTest::newRow("kind differs") << with(u"t"_s, Kind::Repo) << with(u"t"_s, Kind::Org) << false;
    QTest::newRow("pushedAt absent vs empty") << with(u"t"_s, Kind::Repo, false, std::nullopt)
                                             << with(u"t"_s, Kind::Repo, false, u""_s) << false;
    QTest::newRow("pushedAt differs") << with(u"t"_s, Kind::Repo, false, u"a"_s)
                                      << with(u"t"_s, Kind::Repo, false, u"b"_s) << false;
    QTest::newRow("title case differs") << with(u"T"_s) << with(u"t"_s) << false;
}

void TestItem::equalityAndHash()
{
    QFETCH(Item, a);
    QFETCH(Item, b);
    QFETCH(bool, equal);
    QCOMPARE(a == b, equal);
    QCOMPARE(b == a, equal);
    // Equal items must hash alike under the same seed, or a QHash or QSet would lose them. Unequal
    // hashes are no general promise, as collisions can happen; they are expected just for the
    // pairs in this table.
    if (equal)
        QCOMPARE(qHash(a, 7), qHash(b, 7));
    else
        QVERIFY(qHash(a, 7) != qHash(b, 7));
}

QTEST_APPLESS_MAIN(TestItem)
#include "tst_item.moc"
