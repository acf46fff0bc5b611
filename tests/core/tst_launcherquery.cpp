// What other programs' searches get: the panel's ranking, on a bounded query,
// with only results the panel could open, each on one bounded line.
#include "core/LauncherQuery.h"
#include "core/Search.h"

#include <QTest>

using namespace velkarin;
using namespace Qt::StringLiterals;

namespace {

const QUrl webBase(u"https://github.com"_s);

// The name doubles as id and title. Without a URL the item gets a page under the web base; passing
// one is how a test makes an item that cannot be opened.
Item repo(const QString &name, const QString &url = {})
{
    return Item(name, Kind::Repo, name, u"acme"_s, url.isEmpty() ? u"https://github.com/acme/"_s + name : url, false,
                std::nullopt);
}

} // namespace

class TestLauncherQuery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fromTerms_data()
    {
        QTest::addColumn<QStringList>("terms");
        QTest::addColumn<QString>("query");
        QTest::newRow("one") << QStringList{u"velk"_s} << u"velk"_s;
        QTest::newRow("joined by a space") << QStringList{u"acme"_s, u"tools"_s} << u"acme tools"_s;
        // Terms are trimmed and blank ones dropped before joining, so no stray spaces are left in
        // the query.
        QTest::newRow("blank and padded terms") << QStringList{u" "_s, u" acme "_s, QString()} << u"acme"_s;
        QTest::newRow("none") << QStringList{} << QString();
        QStringList many;
        for (int i = 0; i < 40; ++i)
            many << u"t%1"_s.arg(i);
        // The 32 terms and their spaces come to 117 characters, well below 256, so the limit on
        // terms is what cuts here.
        QTest::newRow("at most 32 terms") << many << QStringList(many.mid(0, 32)).join(u' ');
        // Joined, the terms would have 302 characters; the cut falls inside the first one.
        QTest::newRow("capped at 256") << QStringList{QString(300, u'a'), u"b"_s} << QString(256, u'a');
    }
    void fromTerms()
    {
        QFETCH(QStringList, terms);
        QFETCH(QString, query);
        QCOMPARE(LauncherQuery::fromTerms(terms), query);
    }

    void cappedNeverSplitsAPair()
    {
        // The emoji takes two UTF-16 units, the 256th and the 257th. A plain cut at 256 would keep
        // half of it, so the result stops at 255.
        const QString text = QString(255, u'a') + u"😀"_s + u"b"_s;
        const QString capped = LauncherQuery::capped(text);
        QCOMPARE(capped, QString(255, u'a'));
        QCOMPARE(LauncherQuery::capped(u"short"_s), u"short"_s);
    }

    void rankKeepsTheRankingAndLeavesOutWhatCannotOpen()
    {
        // Three plain matches, one page on another host, one page whose URL is too long, and a
        // name with the query's letters scattered in order.
        const Items all{repo(u"velkarin"_s), repo(u"velkarin-docs"_s), repo(u"my-velkarin"_s),
                        repo(u"velkarin-evil"_s, u"https://evil.example/acme/velkarin-evil"_s),
                        repo(u"velkarin-long"_s, u"https://github.com/acme/"_s + QString(2100, u'x')),
                        repo(u"vxexlxkxaxrxixn"_s)};
        const QList<LauncherQuery::Match> matches = LauncherQuery::rank(ShownCatalogue(all), u"velkarin"_s, webBase);
        QStringList titles;
        QList<int> scores;
        for (const LauncherQuery::Match &match : matches) {
            titles << match.item.title();
            scores << match.score;
        }
        QCOMPARE(titles, (QStringList{u"velkarin"_s, u"velkarin-docs"_s, u"my-velkarin"_s, u"vxexlxkxaxrxixn"_s}));
        // In title order: the exact name, a name starting with the query, one containing it, and
        // one with just its letters in order.
        QCOMPARE(scores, (QList<int>{1000, 800, 500, 60}));
        // The same order as the panel's, with the refused items taken out.
        Items panel = Search::filter(all, u"velkarin");
        panel.removeIf([](const Item &item) { return item.title() == u"velkarin-evil"_s || item.title() == u"velkarin-long"_s; });
        QCOMPARE(panel.size(), matches.size());
    }

    void emptyQueryListsTheWholeCatalogue()
    {
        Items all;
        for (int i = 0; i < 150; ++i)
            all << repo(u"r%1"_s.arg(i));
        // Plain http does not match the base's scheme, so this one is left out and 150 of the 151
        // items remain.
        all << repo(u"elsewhere"_s, u"http://github.com/acme/elsewhere"_s);
        // Blanks alone count as an empty query.
        const QList<LauncherQuery::Match> listed = LauncherQuery::list(ShownCatalogue(all), u"   "_s, webBase);
        QCOMPARE(listed.size(), 150); // past the panel's 100, without the http page
        QCOMPARE(listed.first().item.title(), u"r0"_s);
        QCOMPARE(listed.last().item.title(), u"r149"_s);
        QCOMPARE(LauncherQuery::list(ShownCatalogue(all), u"r149"_s, webBase).first().item.title(), u"r149"_s);
    }

    void oneLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << u"acme"_s << u"acme"_s;
        QTest::newRow("tab and line breaks") << u"a\tb\nc\u2028d"_s << u"a b c d"_s;
        // The escape character turns into a space; the rest of the sequence stays as ordinary
        // text.
        QTest::newRow("escape sequence") << u"a\x1b[31mb"_s << u"a [31mb"_s;
        QTest::newRow("exactly the limit") << QString(10, u'x') << QString(10, u'x');
        // The ellipsis counts towards the limit: 11 characters become 9 and the ellipsis, 10 in
        // all.
        QTest::newRow("one over") << QString(11, u'x') << QString(9, u'x') + u"…"_s;
        // Nine units would end in the middle of the first emoji, so the cut moves back to eight.
        QTest::newRow("no half pair before the ellipsis") << QString(8, u'x') + u"😀😀"_s
                                                          << QString(8, u'x') + u"…"_s;
    }
    void oneLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, line);
        QCOMPARE(LauncherQuery::oneLine(text, 10), line);
    }
};

QTEST_APPLESS_MAIN(TestLauncherQuery)
#include "tst_launcherquery.moc"
