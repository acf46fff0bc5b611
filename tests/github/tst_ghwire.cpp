/*
 * Checks how JSON bodies from GitHub become repository and organisation records, and how bad ones
 * are reported. Most failure tests start from a good body, change one member and expect a
 * DecodeError that gives the reason, the index of the element and the dotted path of the member.
 * One bad element fails the whole list, so a caller gets either all records or an exception. The
 * remaining tests cover the single sign-on header, whose parser drops bad ids instead of throwing,
 * and the separation of the three error types.
 */
#include "github/DecodeError.h"
#include "github/GHError.h"
#include "github/GHOrg.h"
#include "github/GHRepo.h"
#include "github/SsoHeader.h"
#include "github/TransportError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using velkarin::DecodeError;
using velkarin::GHOrg;
using velkarin::GHRepo;

// Lets the expected reason be a column of the failure tables.
Q_DECLARE_METATYPE(DecodeError::Reason)

namespace {

// A repository element as GitHub sends it, with members the records do not name.
QJsonObject repoElement(int n)
{
    const QString name = u"tool-%1"_s.arg(n);
    // Element 0 is public and element 1 private, so a mix-up between the two shows. The day is n +
    // 1 after a fixed zero, as in 2024-05-02 for element 1, so n must stay below 9 for a valid
    // date. The flags archived and fork start as false, which archivedAndFork() relies on.
    return QJsonObject{
        {u"id"_s, 1000 + n},
        {u"node_id"_s, u"R_kgDOH%1"_s.arg(n)},
        {u"name"_s, name},
        {u"full_name"_s, u"alice/"_s + name},
        {u"private"_s, n % 2 == 1},
        {u"owner"_s, QJsonObject{{u"login"_s, u"alice"_s}, {u"id"_s, 7}, {u"type"_s, u"User"_s},
                                 {u"site_admin"_s, false}}},
        {u"html_url"_s, u"https://github.com/alice/"_s + name},
        {u"description"_s, QJsonValue::Null},
        {u"fork"_s, false},
        {u"archived"_s, false},
        {u"pushed_at"_s, u"2024-05-0%1T10:00:00Z"_s.arg(n + 1)},
        {u"topics"_s, QJsonArray{u"cli"_s, u"qt"_s}},
        {u"permissions"_s, QJsonObject{{u"admin"_s, true}, {u"pull"_s, true}}},
        {u"license"_s, QJsonObject{{u"key"_s, u"mit"_s}, {u"name"_s, u"MIT License"_s}}},
        {u"stargazers_count"_s, 42},
    };
}

// Two elements; `path` ("owner.login") in element `element` is removed ("<remove>")
// or replaced by the JSON literal `raw`.
QByteArray reposBodyWith(int element, const QString &path, const QString &raw)
{
    // Both elements are kept in the body, so a test can check that the untouched one still decodes
    // or that the index names the right one.
    QJsonArray array{repoElement(0), repoElement(1)};
    QJsonObject target = array.at(element).toObject();
    // One dot at most is handled: "owner.login" gives two parts and the change goes into the inner
    // object, while "name" gives one and changes the element itself.
    const QStringList parts = path.split(u'.');
    const auto apply = [&raw](QJsonObject &o, const QString &key) {
        // Removing the key and setting it to null are different cases for the decoder, hence the
        // marker. Qt parses only arrays and objects at the top level, so a literal is wrapped
        // first: 7 becomes [7], and its first entry is the value inserted.
        if (raw == "<remove>"_L1)
            o.remove(key);
        else
            o.insert(key, QJsonDocument::fromJson(("[" + raw + "]").toUtf8()).array().at(0));
    };
    if (parts.size() == 2) {
        QJsonObject inner = target.value(parts[0]).toObject();
        apply(inner, parts[1]);
        // The inner object is a copy, so without this insert the change would be lost; the same
        // holds for the element and the array below.
        target.insert(parts[0], inner);
    } else {
        apply(target, parts[0]);
    }
    array.replace(element, target);
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace

// The tests keep no state and use neither files nor network, so they can run alone and in any
// order.
class TestGHWire : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reposDecodeWithUnknownMembersIgnored()
    {
        // toJson() indents by default, so this also covers white space between the members; the
        // bodies from reposBodyWith() are compact.
        const QByteArray body = QJsonDocument(QJsonArray{repoElement(0), repoElement(1)}).toJson();
        const QList<GHRepo> repos = GHRepo::decodeArray(body);
        QCOMPARE(repos.size(), 2);
        QCOMPARE(repos[1].name, u"tool-1"_s);
        QCOMPARE(repos[1].full_name, u"alice/tool-1"_s);
        QCOMPARE(repos[1].html_url, u"https://github.com/alice/tool-1"_s);
        QCOMPARE(repos[1].private_, true);
        QCOMPARE(repos[0].private_, false);
        QCOMPARE(repos[1].pushed_at, std::optional<QString>(u"2024-05-02T10:00:00Z"_s));
        QCOMPARE(repos[1].owner.login, u"alice"_s);
    }

    void emptyArrayDecodesToNoRecords()
    {
        QVERIFY(GHRepo::decodeArray("[]").isEmpty());
        // White space around and inside an empty array must not turn it into an error.
        QVERIFY(GHOrg::decodeArray(" [ ] ").isEmpty());
    }

    void pushedAt_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("null is absent") << u"null"_s << std::optional<QString>();
        QTest::newRow("missing is absent") << u"<remove>"_s << std::optional<QString>();
        // The time zone offset must come back as it was sent, which a parse and reformat could
        // change.
        QTest::newRow("text kept as sent, not parsed")
            << u"\"2011-01-26T19:06:43+01:00\""_s << std::optional<QString>(u"2011-01-26T19:06:43+01:00"_s);
        // An empty string is a value, so the optional is set and holds an empty text, unlike null
        // or a missing key.
        QTest::newRow("empty text is present") << u"\"\""_s << std::optional<QString>(u""_s);
    }
    void pushedAt()
    {
        QFETCH(QString, raw);
        QFETCH(std::optional<QString>, expected);
        const QList<GHRepo> repos = GHRepo::decodeArray(reposBodyWith(1, u"pushed_at"_s, raw));
        // Element 1 carries the change, and the count shows that an absent time does not drop the
        // repository.
        QCOMPARE(repos.size(), 2);
        QCOMPARE(repos[1].pushed_at, expected);
    }

    // GitHub always sends both flags; anything that leaves one out, or sends
    // null, leaves the repository plain instead of failing the page.
    void archivedAndFork_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("expected");
        for (const QString &key : {u"archived"_s, u"fork"_s}) {
            // addRow() takes a printf-style format, so the name is needed as a plain C string, and
            // this array keeps those bytes alive for the four calls.
            const QByteArray k = key.toLatin1();
            QTest::addRow("%s true", k.constData()) << key << u"true"_s << true;
            QTest::addRow("%s false", k.constData()) << key << u"false"_s << false;
            QTest::addRow("%s missing is false", k.constData()) << key << u"<remove>"_s << false;
            QTest::addRow("%s null is false", k.constData()) << key << u"null"_s << false;
        }
    }
    void archivedAndFork()
    {
        QFETCH(QString, key);
        QFETCH(QString, raw);
        QFETCH(bool, expected);
        const QList<GHRepo> repos = GHRepo::decodeArray(reposBodyWith(1, key, raw));
        QCOMPARE(repos.size(), 2);
        // Picks the member the row is about, and the next one picks its counterpart; together they
        // show that setting one flag does not set the other.
        const auto flag = [&key](const GHRepo &repo) { return key == "archived"_L1 ? repo.archived : repo.fork; };
        const auto other = [&key](const GHRepo &repo) { return key == "archived"_L1 ? repo.fork : repo.archived; };
        QCOMPARE(flag(repos[1]), expected);
        QCOMPARE(other(repos[1]), false);
        // Element 0 was not changed, so its flag must still be false.
        QCOMPARE(flag(repos[0]), false);
    }

    void escapedTextsDecode()
    {
        const QList<GHRepo> repos = GHRepo::decodeArray(
            R"([{"name":"caf\u00e9","full_name":"a\/caf\u00e9","html_url":"https:\/\/github.com\/a\/caf\u00e9",)"
            R"("private":false,"owner":{"login":"a"},"pushed_at":null}])");
        QCOMPARE(repos.size(), 1);
        QCOMPARE(repos[0].name, u"café"_s);
        QCOMPARE(repos[0].html_url, u"https://github.com/a/café"_s);
    }

    void repoFailures_data()
    {
        QTest::addColumn<int>("element");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<DecodeError::Reason>("reason");

        using R = DecodeError::Reason;
        // The rows switch between elements 0 and 1 so that a wrong or constant index in the error
        // would be noticed.
        QTest::newRow("full_name missing fails although unused") << 1 << u"full_name"_s << u"<remove>"_s << R::KeyNotFound;
        QTest::newRow("name missing") << 0 << u"name"_s << u"<remove>"_s << R::KeyNotFound;
        // Null and missing have reasons of their own: a missing key is KeyNotFound, a null where a
        // value is required is ValueNotFound.
        QTest::newRow("name null") << 0 << u"name"_s << u"null"_s << R::ValueNotFound;
        QTest::newRow("name a number") << 1 << u"name"_s << u"7"_s << R::TypeMismatch;
        QTest::newRow("html_url missing") << 1 << u"html_url"_s << u"<remove>"_s << R::KeyNotFound;
        // Values are not converted: neither the text "true" nor the number 1 passes for a boolean.
        QTest::newRow("private a string") << 0 << u"private"_s << u"\"true\""_s << R::TypeMismatch;
        QTest::newRow("private a number") << 0 << u"private"_s << u"1"_s << R::TypeMismatch;
        QTest::newRow("private null") << 1 << u"private"_s << u"null"_s << R::ValueNotFound;
        // pushed_at may be null or missing, but a value of another type is still an error; the
        // same goes for archived and fork below.
        QTest::newRow("pushed_at a number") << 1 << u"pushed_at"_s << u"1717243200"_s << R::TypeMismatch;
        QTest::newRow("pushed_at an object") << 0 << u"pushed_at"_s << u"{}"_s << R::TypeMismatch;
        QTest::newRow("archived a string") << 1 << u"archived"_s << u"\"true\""_s << R::TypeMismatch;
        QTest::newRow("archived a number") << 0 << u"archived"_s << u"1"_s << R::TypeMismatch;
        QTest::newRow("fork an object") << 1 << u"fork"_s << u"{}"_s << R::TypeMismatch;
        QTest::newRow("fork a string") << 0 << u"fork"_s << u"\"false\""_s << R::TypeMismatch;
        QTest::newRow("owner missing") << 0 << u"owner"_s << u"<remove>"_s << R::KeyNotFound;
        QTest::newRow("owner null") << 0 << u"owner"_s << u"null"_s << R::ValueNotFound;
        QTest::newRow("owner a string") << 1 << u"owner"_s << u"\"alice\""_s << R::TypeMismatch;
        // The nested member is reported with its full path, "owner.login", not just "login".
        QTest::newRow("owner.login missing") << 1 << u"owner.login"_s << u"<remove>"_s << R::KeyNotFound;
        QTest::newRow("owner.login null") << 1 << u"owner.login"_s << u"null"_s << R::ValueNotFound;
        QTest::newRow("owner.login a number") << 0 << u"owner.login"_s << u"12"_s << R::TypeMismatch;
        // The quotes are part of the result because the column holds a JSON literal; the length
        // counts only the characters between them.
        const auto text = [](int length) { return u'"' + QString(length, u'n') + u'"'; };
        // One character past the bound; textsAtTheirBoundsDecode() has the longest accepted
        // length, and the pair fixes the limit from both sides.
        QTest::newRow("name of 256 characters (bound 255)") << 1 << u"name"_s << text(256) << R::TooLong;
        QTest::newRow("owner.login of 101 characters (bound 100)") << 0 << u"owner.login"_s << text(101) << R::TooLong;
        QTest::newRow("html_url of 25 KB") << 1 << u"html_url"_s << text(25000) << R::TooLong;
        QTest::newRow("pushed_at of 65 characters") << 0 << u"pushed_at"_s << text(65) << R::TooLong;
    }

    void textsAtTheirBoundsDecode()
    {
        const auto text = [](int length) { return u'"' + QString(length, u'n') + u'"'; };
        // 255 characters for the name and 100 for the login must pass, so the bounds are
        // inclusive.
        QCOMPARE(GHRepo::decodeArray(reposBodyWith(0, u"name"_s, text(255))).first().name.size(), 255);
        QCOMPARE(GHRepo::decodeArray(reposBodyWith(0, u"owner.login"_s, text(100))).first().owner.login.size(), 100);
    }
    void repoFailures()
    {
        QFETCH(int, element);
        QFETCH(QString, path);
        QFETCH(QString, raw);
        QFETCH(DecodeError::Reason, reason);
        try {
            // The result is dropped since only the exception matters; reaching the next line means
            // the bad page was accepted.
            GHRepo::decodeArray(reposBodyWith(element, path, raw));
            QFAIL("the page decoded");
        } catch (const DecodeError &e) {
            QCOMPARE(e.reason(), reason);
            // The index is zero-based and equals the element that was changed, and the member is
            // the same dotted path that was given to reposBodyWith().
            QCOMPARE(e.index(), qsizetype(element));
            QCOMPARE(e.member(), path);
        }
    }

    void wholeBodyFailures_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<DecodeError::Reason>("reason");
        QTest::addColumn<int>("index");
        using R = DecodeError::Reason;
        // Valid JSON of the wrong shape is a TypeMismatch, while text that does not parse is
        // InvalidJson. The index is -1 when the body as a whole is at fault and no element can be
        // named.
        QTest::newRow("object instead of array") << QByteArray(R"({"message":"Not Found"})") << R::TypeMismatch << -1;
        // Qt's parser takes only arrays and objects at the top level.
        QTest::newRow("null body") << QByteArray("null") << R::InvalidJson << -1;
        QTest::newRow("not JSON") << QByteArray("<html>") << R::InvalidJson << -1;
        // The element is complete but the array is never closed, so nothing of it may be returned.
        QTest::newRow("truncated") << QByteArray(R"([{"login":"a"})") << R::InvalidJson << -1;
        QTest::newRow("empty body") << QByteArray() << R::InvalidJson << -1;
        QTest::newRow("element a string") << QByteArray(R"(["a"])") << R::TypeMismatch << 0;
        // Null in place of an element is told apart from a wrong type, just as it is for members.
        QTest::newRow("element null") << QByteArray("[null]") << R::ValueNotFound << 0;
    }
    void wholeBodyFailures()
    {
        QFETCH(QByteArray, body);
        QFETCH(DecodeError::Reason, reason);
        QFETCH(int, index);
        // The two decoders must report the same reason and index for the same broken body.
        for (const bool orgs : {true, false}) {
            try {
                if (orgs)
                    GHOrg::decodeArray(body);
                else
                    GHRepo::decodeArray(body);
                QFAIL("the body decoded");
            } catch (const DecodeError &e) {
                QCOMPARE(e.reason(), reason);
                QCOMPARE(e.index(), qsizetype(index));
            }
        }
    }

    void orgs_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<DecodeError::Reason>("reason");
        using R = DecodeError::Reason;
        // The reason in this row is a filler: it is compared only when decoding throws, and then
        // the check of decodes fails first.
        QTest::newRow("logins with GitHub's other members")
            << QByteArray(R"([{"login":"acme","id":1,"url":"u","description":null},{"login":"zeta","id":2}])")
            << true << R::InvalidJson;
        // The first organisation is good, but the second has no login, so the list is refused
        // instead of coming back one short.
        QTest::newRow("login missing fails the list")
            << QByteArray(R"([{"login":"acme","id":1},{"id":2}])") << false << R::KeyNotFound;
        QTest::newRow("login a number") << QByteArray(R"([{"id":1,"login":5}])") << false << R::TypeMismatch;
        QTest::newRow("login null") << QByteArray(R"([{"id":1,"login":null}])") << false << R::ValueNotFound;
        // The raw literals close around 101 letters, one more than the 100 allowed for a login.
        QTest::newRow("login of 101 characters")
            << QByteArray(R"([{"login":"acme","id":1},{"id":2,"login":")" + QByteArray(101, 'z') + R"("}])") << false
            << R::TooLong;
    }
    void orgs()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, decodes);
        QFETCH(DecodeError::Reason, reason);
        try {
            const QList<GHOrg> list = GHOrg::decodeArray(body);
            // Fails the rows that should have been refused; only the decoding row gets past it to
            // the checks of both records.
            QVERIFY(decodes);
            QCOMPARE(list.size(), 2);
            QCOMPARE(list[0].login, u"acme"_s);
            QCOMPARE(list[1].login, u"zeta"_s);
            QCOMPARE(list[0].id, 1);
            QCOMPARE(list[1].id, 2);
        } catch (const DecodeError &e) {
            // The error's own text is shown when a list that should decode does not.
            QVERIFY2(!decodes, e.what());
            QCOMPARE(e.reason(), reason);
            QCOMPARE(e.member(), u"login"_s);
        }
    }

    // Single sign-on notices name organisations by id, so the id must be one.
    void orgIds_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<qint64>("expected"); // 0: the list is refused
        QTest::newRow("GitHub's kind") << QByteArray("21955855") << qint64(21955855);
        // This is 2^53; above it a double can no longer hold each whole number, so different ids
        // could become equal.
        QTest::newRow("largest exact double") << QByteArray("9007199254740992") << qint64(9007199254740992);
        // An even number just past the limit, which a double could still hold exactly, so the row
        // tests the limit itself and not a rounding.
        QTest::newRow("past 2^53") << QByteArray("9007199254740994") << qint64(0);
        QTest::newRow("zero") << QByteArray("0") << qint64(0);
        QTest::newRow("negative") << QByteArray("-3") << qint64(0);
        QTest::newRow("fraction") << QByteArray("2.5") << qint64(0);
        // The value counts, not the way it is written: 2e3 is 2000 and is accepted, where 2.5 is
        // refused.
        QTest::newRow("exponent of a whole number") << QByteArray("2e3") << qint64(2000);
        QTest::newRow("text") << QByteArray("\"7\"") << qint64(0);
        QTest::newRow("null") << QByteArray("null") << qint64(0);
        // An empty cell makes the test leave the id member out of the body.
        QTest::newRow("missing") << QByteArray() << qint64(0);
    }
    void orgIds()
    {
        QFETCH(QByteArray, id);
        QFETCH(qint64, expected);
        // The id goes in as raw bytes, so a row can hold numbers, quoted text or null exactly as
        // they would arrive.
        const QByteArray body = id.isEmpty() ? QByteArray(R"([{"login":"acme"}])")
                                             : R"([{"login":"acme","id":)" + id + "}]";
        try {
            const QList<GHOrg> list = GHOrg::decodeArray(body);
            // An accepted list in a row with 0 is a failure, and in the catch block an error in a
            // row with an id is one.
            QVERIFY(expected != 0);
            QCOMPARE(list.at(0).id, expected);
        } catch (const DecodeError &e) {
            QVERIFY2(expected == 0, e.what());
            QCOMPARE(e.member(), u"id"_s);
        }
    }

    void ssoHeader_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("partial");
        QTest::addColumn<QList<qint64>>("ids");
        using Ids = QList<qint64>;
        QTest::newRow("GitHub's example") << QByteArray("partial-results; organizations=21955855,20582480") << true
                                          << Ids{21955855, 20582480};
        // Names are matched without regard to case, and spaces around the separators are skipped.
        QTest::newRow("spacing and case") << QByteArray(" Partial-Results ;ORGANIZATIONS = 1 , 2 ") << true
                                          << Ids{1, 2};
        // The comma separates ids as well as joined headers, so the parser has to notice that a
        // new header begins after "1,2,". Id 2 appears in both and is kept once, at its first
        // place.
        QTest::newRow("two headers joined by a comma")
            << QByteArray("partial-results; organizations=1,2, partial-results; organizations=2,3") << true
            << Ids{1, 2, 3};
        // An empty list is still a result: some results were withheld, but it is not said by which
        // organisations.
        QTest::newRow("no organisations named") << QByteArray("partial-results") << true << Ids{};
        QTest::newRow("other parameters ignored") << QByteArray("partial-results; x=9; organizations=4") << true
                                                  << Ids{4};
        // Bad entries are skipped one by one and the 7 after them is still read. The 19-digit
        // number would fit in a qint64, so its row does not depend on an overflow.
        QTest::newRow("not numbers, zero, signs and 19 digits dropped")
            << QByteArray("partial-results; organizations=a,0,-1,+2,1234567890123456789,7") << true << Ids{7};
        QTest::newRow("the 403 form is not partial results")
            << QByteArray("required; url=https://github.com/orgs/acme/sso?authorization_request=x") << false << Ids{};
        QTest::newRow("empty") << QByteArray() << false << Ids{};
    }
    void ssoHeader()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, partial);
        QFETCH(QList<qint64>, ids);
        const auto parsed = velkarin::SsoHeader::partialResults(value);
        // Whether there is a notice is checked apart from its ids, because an empty list and no
        // value mean different things.
        QCOMPARE(parsed.has_value(), partial);
        if (parsed)
            QCOMPARE(*parsed, ids);
    }

    void ssoHeaderKeepsAtMostMaxIds()
    {
        // Builds 1,2,3 and so on up to 5000 with a comma left at the end, so the parser also meets
        // an empty last entry.
        QByteArray value = "partial-results; organizations=";
        for (int id = 1; id <= 5000; ++id)
            value += QByteArray::number(id) + ',';
        const auto parsed = velkarin::SsoHeader::partialResults(value);
        QVERIFY(parsed);
        QCOMPARE(parsed->size(), velkarin::SsoHeader::maxIds);
        // The ids count up from 1, so the entry at position n is n; a last entry equal to maxIds
        // shows that the first ones were kept and the rest cut off.
        QCOMPARE(parsed->last(), velkarin::SsoHeader::maxIds);
    }

    // Callers sort failures by type; the three groups must not catch each other.
    void errorGroupsAreDistinct()
    {
        // The handlers are tried from top to bottom, so a DecodeError that derived from GHError
        // would give 1 instead of 3. 0 means an exception of some other type, and -1 that nothing
        // was thrown.
        const auto group = [](auto thrower) {
            try {
                thrower();
            } catch (const velkarin::GHError &) {
                return 1;
            } catch (const velkarin::TransportError &) {
                return 2;
            } catch (const DecodeError &) {
                return 3;
            } catch (...) {
                return 0;
            }
            return -1;
        };
        QCOMPARE(group([] { throw velkarin::GHError::status(502); }), 1);
        QCOMPARE(group([] { throw velkarin::TransportError(QNetworkReply::TimeoutError, u"t"_s, true); }), 2);
        // Takes its error from a real decode, an object where an array is required, instead of
        // building one by hand.
        QCOMPARE(group([] { GHOrg::decodeArray("{}"); }), 3);
        QCOMPARE(velkarin::GHError::status(502).httpStatus(), 502);
        // A 403 made through status() stays a plain status error and gets no case of its own.
        QCOMPARE(velkarin::GHError::status(403).errorCase(), velkarin::GHError::Case::Status);
    }
};

// Needs no display, as only a core application is created; the include after it brings in the moc
// output for the class above.
QTEST_GUILESS_MAIN(TestGHWire)
#include "tst_ghwire.moc"
