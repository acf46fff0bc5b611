/*
 * Checks which catalogue items a search returns, in what order and with what score. Search::score
 * rates one item against a query, and Search::filter returns the matching items best first, with
 * ties in catalogue order and at most 100 results. Fixed tables pin the score of each kind of
 * match and the Unicode rules. Two randomised tests then rebuild the ranking from the scores with
 * a plain stable sort and demand the same list from the filter, so they test ordering and the cut,
 * while the tables vouch for the scores themselves.
 */
#include "core/Search.h"

#include <QTest>
#include <random>

using namespace velkarin;
using namespace Qt::StringLiterals;

namespace {

// The owner goes in as the subtitle, which the search joins to the title as owner/name. Equal
// arguments give equal items, which the duplicate test relies on.
Item repo(const QString &owner, const QString &name)
{
    const QString url = u"https://github.com/"_s + owner + u'/' + name;
    return Item(url, Kind::Repo, name, owner, url, false, std::nullopt);
}

Item org(const QString &login)
{
    const QString url = u"https://github.com/"_s + login;
    return Item(url, Kind::Org, login, u"Organization"_s, url, false, std::nullopt);
}

// 1 to maxLen characters drawn from `alphabet`.
QString randomWord(std::mt19937 &rng, const QString &alphabet, int maxLen)
{
    // The length is 1 plus a remainder below maxLen, so the word is never empty. Both maxLen and
    // the alphabet size must be above zero, as each is a divisor.
    QString w;
    for (int n = 1 + int(rng() % maxLen); n > 0; --n)
        w += alphabet[int(rng() % alphabet.size())];
    return w;
}

// The worked-example catalogue, in catalogue order (entries 1..7).
Items exampleCatalogue()
{
    // The expected strings refer to items by position, so inserting or moving an entry renumbers
    // them. New entries belong at the end, and can still add matches to existing rows.
    return {org(u"Acme"_s),
            repo(u"Acme"_s, u"acme-web"_s),
            repo(u"acme"_s, u"tools"_s),
            repo(u"bob"_s, u"my-acme-app"_s),
            repo(u"bigacme"_s, u"notes"_s),
            repo(u"zed"_s, u"arcade-machine"_s),
            repo(u"bob"_s, u"widgets"_s)};
}

// "1:1000 2:800" – entry numbers with their scores.
QString describe(const Items &catalogue, const Items &result, const QString &query)
{
    QStringList parts;
    for (const Item &item : result) {
        // Finds the first equal item, so the catalogue must hold no duplicates, or two results
        // would print the same number.
        const qsizetype index = catalogue.indexOf(item);
        parts << u"%1:%2"_s.arg(index + 1).arg(Search::score(item, query));
    }
    return parts.join(u' ');
}

} // namespace

class TestSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void workedExamples_data();
    void workedExamples();
    void unicode_data();
    void unicode();
    void emptyQueryPassesCatalogueThrough_data();
    void emptyQueryPassesCatalogueThrough();
    void capKeepsEarliestAmongTies_data();
    void capKeepsEarliestAmongTies();
    void duplicatesKeepTheirCount();
    void rankingMatchesStableSortOfScores();
    void boostOrdersWithinATierOnly();
};

void TestSearch::workedExamples_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expected");

    // Acme is the exact title (1000), acme-web starts with the query (800), acme/tools starts with
    // it once the owner is included (700), my-acme-app contains it in the title (500) and
    // bigacme/notes only in the owner (300). arcade-machine has a, c, m, e in order with gaps
    // (60), and bob/widgets does not match.
    QTest::newRow("padded upper case walks every tier") << u"  ACME "_s << u"1:1000 2:800 3:700 4:500 5:300 6:60"_s;
    // An organisation's subtitle is Organization, so its joined text is Organization/Acme and the
    // query is a prefix of that.
    QTest::newRow("org is a qualified prefix of organisations only") << u"org"_s << u"1:700"_s;
    QTest::newRow("single letter: ties keep catalogue order") << u"o"_s << u"1:700 3:500 5:500 4:300 7:300"_s;
    QTest::newRow("slash matches the separator in a subsequence") << u"a/t"_s << u"3:60 5:60"_s;
    QTest::newRow("owner/name is a qualified prefix, not exact") << u"acme/tools"_s << u"3:700"_s;
    QTest::newRow("case never matters") << u"Tools"_s << u"3:1000"_s;
    QTest::newRow("owner matches keep catalogue order") << u"bob"_s << u"4:700 7:700"_s;
    QTest::newRow("inner space is kept") << u"acme web"_s << QString();
    QTest::newRow("no match at all") << u"xyzzy"_s << QString();
    QTest::newRow("exact title scores once, not also as prefix") << u"widgets"_s << u"7:1000"_s;
    QTest::newRow("match spanning the separator is a qualified contains") << u"b/my"_s << u"4:300"_s;
    // bigacme holds the three letters side by side, while Organization/Acme has them only in
    // order: g and a from the subtitle, c from the title.
    QTest::newRow("subtitle substring beats subsequence") << u"gac"_s << u"5:300 1:60"_s;
}

void TestSearch::workedExamples()
{
    QFETCH(QString, query);
    QFETCH(QString, expected);
    const Items catalogue = exampleCatalogue();
    QCOMPARE(describe(catalogue, Search::filter(catalogue, query), query), expected);
}

void TestSearch::unicode_data()
{
    QTest::addColumn<Items>("catalogue");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<int>>("scores"); // per catalogue entry, in catalogue order of results

    const QString cafeComposed = u"caf\u00e9"_s;
    const QString cafeDecomposed = u"cafe\u0301"_s;
    QTest::newRow("decomposed query equals composed title")
        << Items{repo(u"x"_s, cafeComposed)} << cafeDecomposed << QList<int>{1000};
    QTest::newRow("composed query equals decomposed title")
        << Items{repo(u"x"_s, cafeDecomposed)} << cafeComposed << QList<int>{1000};
    QTest::newRow("upper-case accented query folds")
        << Items{repo(u"x"_s, cafeComposed)} << u"CAF\u00c9"_s << QList<int>{1000};
    QTest::newRow("plain e does not match inside e with a combining accent")
        << Items{repo(u"x"_s, u"e\u0301"_s)} << u"e"_s << QList<int>{};
    QTest::newRow("plain e does not match inside a precomposed e acute")
        << Items{repo(u"x"_s, u"\u00e9t\u00e9"_s)} << u"e"_s << QList<int>{};
    // Composing the text cannot help here, as q with a dot above has no single code point. The
    // match has to respect character boundaries instead.
    QTest::newRow("letter with a mark that has no precomposed form stays whole")
        << Items{repo(u"x"_s, u"q\u0307rs"_s)} << u"q"_s << QList<int>{};
    // U+0130 lower-cases to i followed by the combining dot U+0307, two code points, so the folded
    // title is longer than the original.
    QTest::newRow("dotted capital I lower-cases locale-independently")
        << Items{repo(u"x"_s, u"\u0130stanbul"_s)} << u"i\u0307stanbul"_s << QList<int>{1000};
    QTest::newRow("dotted capital I in the query matches the folded title")
        << Items{repo(u"x"_s, u"i\u0307stanbul"_s)} << u"\u0130stanbul"_s << QList<int>{1000};
    QTest::newRow("non-breaking space and line separator are trimmed")
        << Items{repo(u"x"_s, u"tools"_s)} << u"\u00a0tools\u2028"_s << QList<int>{1000};
    QTest::newRow("paragraph separator, NEL and tabs are trimmed")
        << Items{repo(u"x"_s, u"tools"_s)} << u"\t\u2029tools\u0085\n"_s << QList<int>{1000};
    QTest::newRow("white space inside the query must occur in the text")
        << Items{repo(u"x"_s, u"my tools"_s), repo(u"x"_s, u"mytools"_s)} << u"my\u00a0tools"_s
        << QList<int>{};
    // Only the first title can match: the space counts as a character even for a subsequence, and
    // mytools has none.
    QTest::newRow("inner space matches the same space")
        << Items{repo(u"x"_s, u"my tools"_s), repo(u"x"_s, u"mytools"_s)} << u"MY TOOLS"_s
        << QList<int>{1000};
    QTest::newRow("subsequence steps over a combining mark cluster")
        << Items{repo(u"ow"_s, u"re\u0301sume\u0301"_s)} << u"rsm"_s << QList<int>{60};
    // The title has a plain z and puts its accent on the e. Stepping through single code points
    // could not match either, but the query's last character is z with its accent, taken as one
    // unit.
    QTest::newRow("subsequence needs the whole accented cluster")
        << Items{repo(u"ow"_s, u"ae\u0301z"_s)} << u"az\u0301"_s << QList<int>{};
    QTest::newRow("subsequence matches an accented cluster whole")
        << Items{repo(u"ow"_s, u"a-e\u0301-z"_s)} << u"a\u00e9z"_s << QList<int>{60};
    QTest::newRow("emoji ZWJ sequence is one character in the subsequence")
        << Items{repo(u"ow"_s, u"x\U0001F469\u200D\U0001F4BBy"_s)} << u"xy"_s << QList<int>{60};
    // The title's emoji is woman, joiner and laptop as one character, so the woman alone is not a
    // part that can be matched.
    QTest::newRow("part of an emoji ZWJ sequence does not match")
        << Items{repo(u"ow"_s, u"x\U0001F469\u200D\U0001F4BBy"_s)} << u"x\U0001F469y"_s << QList<int>{};
    QTest::newRow("whole emoji sequence matches as contains")
        << Items{repo(u"ow"_s, u"x\U0001F469\u200D\U0001F4BBy"_s)} << u"\U0001F469\u200D\U0001F4BB"_s
        << QList<int>{500};
    QTest::newRow("non-ASCII owner: ASCII query still finds the title")
        << Items{repo(u"Jos\u00e9"_s, u"notes"_s)} << u"not"_s << QList<int>{800};
    QTest::newRow("non-ASCII owner prefix")
        << Items{repo(u"Jos\u00e9"_s, u"notes"_s)} << u"jos\u00e9/"_s << QList<int>{700};
    QTest::newRow("Kelvin sign folds to ASCII k")
        << Items{repo(u"ow"_s, u"\u212Aey"_s)} << u"key"_s << QList<int>{1000};
    QTest::newRow("non-ASCII query never matches ASCII text")
        << Items{repo(u"ow"_s, u"cafe"_s)} << u"caf\u00e9"_s << QList<int>{};
}

void TestSearch::unicode()
{
    QFETCH(Items, catalogue);
    QFETCH(QString, query);
    QFETCH(QList<int>, scores);
    // An item that does not match is absent from the result, so rows expecting no match compare
    // against an empty list.
    const Items result = Search::filter(catalogue, query);
    QList<int> got;
    for (const Item &item : result)
        got << Search::score(item, query);
    QCOMPARE(got, scores);
}

void TestSearch::emptyQueryPassesCatalogueThrough_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("query");
    QTest::newRow("empty catalogue") << 0 << QString();
    QTest::newRow("100 items, empty query") << 100 << QString();
    QTest::newRow("101 items, empty query") << 101 << QString();
    QTest::newRow("250 items, blank query") << 250 << u" \t\r\n\u2028 "_s;
}

void TestSearch::emptyQueryPassesCatalogueThrough()
{
    QFETCH(int, size);
    QFETCH(QString, query);
    Items catalogue;
    // Titles count down from the size to 1, so a filter that sorted by title would be noticed.
    // With 101 items the one dropped is r1.
    for (int i = 0; i < size; ++i)
        catalogue << repo(u"zed"_s, u"r%1"_s.arg(size - i)); // deliberately not sorted
    const Items result = Search::filter(catalogue, query);
    QCOMPARE(result, catalogue.first(qMin(size, 100)));
}

void TestSearch::capKeepsEarliestAmongTies_data()
{
    QTest::addColumn<int>("matching");
    QTest::addColumn<int>("expected");
    QTest::newRow("exactly 100 matches") << 100 << 100;
    QTest::newRow("101 matches") << 101 << 100;
    QTest::newRow("99 matches") << 99 << 99;
}

void TestSearch::capKeepsEarliestAmongTies()
{
    QFETCH(int, matching);
    QFETCH(int, expected);
    // Ties at 300 fill the cap; a single better match placed last must still lead.
    Items catalogue;
    // The owner kit begins the joined text, so these items all tie at 700, below the 1000 of the
    // exact title added last. With 101 matches there are 100 ties plus that one: kit leads, n0 to
    // n98 follow and n99 is cut.
    for (int i = 0; i < matching - 1; ++i)
        catalogue << repo(u"kit"_s, u"n%1"_s.arg(i));
    catalogue << repo(u"nobody"_s, u"nothing"_s) << repo(u"zz"_s, u"kit"_s);
    const Items result = Search::filter(catalogue, u"kit");
    QCOMPARE(result.size(), expected);
    QCOMPARE(result.first().title(), u"kit"_s);
    for (qsizetype i = 1; i < result.size(); ++i)
        QCOMPARE(result[i].title(), u"n%1"_s.arg(i - 1));
}

void TestSearch::duplicatesKeepTheirCount()
{
    const Item a = repo(u"bob"_s, u"tools"_s);
    const Items result = Search::filter(Items{a, a, repo(u"x"_s, u"y"_s)}, u"tools");
    // The extra parentheses keep the preprocessor from splitting the macro arguments at the comma
    // inside the braces.
    QCOMPARE(result, (Items{a, a}));
}

// Many ties across all tiers and catalogues well beyond the cap: the filter's
// result must equal a stable sort of the per-item scores, cut at 100.
void TestSearch::rankingMatchesStableSortOfScores()
{
    // A fixed seed repeats the same draws on each run, so a failing round can be reproduced.
    std::mt19937 rng(7);
    // The generator is captured by reference; a copy would leave the original behind, and direct
    // rng() calls would then repeat values already used for words.
    const auto word = [&rng](int maxLen) { return randomWord(rng, u"ab-c\u00e9"_s, maxLen); };
    for (int round = 0; round < 40; ++round) {
        Items catalogue;
        for (int i = 0, n = 50 + int(rng() % 400); i < n; ++i)
            catalogue << repo(word(3), word(5));
        const QString query = word(3);
        QList<std::pair<int, qsizetype>> scored;
        for (qsizetype i = 0; i < catalogue.size(); ++i) {
            // A score of 0 means no match, and such items must not reach the expected list.
            if (const int s = Search::score(catalogue[i], query))
                scored.append({s, i});
        }
        // Compares scores alone and leaves ties to the stability of the sort, which keeps them in
        // catalogue order. An unstable sort would make the expected list arbitrary.
        std::stable_sort(scored.begin(), scored.end(),
                         [](const auto &a, const auto &b) { return a.first > b.first; });
        Items expected;
        // first() must not be asked for more elements than the list holds, hence the minimum.
        for (const auto &[s, i] : scored.first(qMin<qsizetype>(scored.size(), 100)))
            expected << catalogue[i];
        QCOMPARE(Search::filter(catalogue, query), expected);
    }
}

// Recently opened items lead their tier, the higher boost first, and never
// climb into a better tier; items past the cap that are boosted still get in.
void TestSearch::boostOrdersWithinATierOnly()
{
    std::mt19937 rng(11);
    const auto word = [&rng](int maxLen) { return randomWord(rng, u"ab-c"_s, maxLen); };
    for (int round = 0; round < 40; ++round) {
        Items catalogue;
        Search::Boost boost;
        for (int i = 0, n = 50 + int(rng() % 600); i < n; ++i) {
            catalogue << repo(word(3), word(5));
            // About one item in five gets a weight from 0.25 to 5 in quarter steps, which float
            // holds exactly. With so few values, equal boosts turn up too and test the fallback to
            // catalogue order.
            boost.weight.push_back(rng() % 5 == 0 ? float(1 + rng() % 20) / 4.0f : 0.0f);
            // The two lists must agree: weight has one entry per catalogue item, and boosted holds
            // the ascending indexes of those above zero.
            if (boost.weight.back() > 0)
                boost.boosted.push_back(i);
        }
        const QString query = word(2);
        struct Scored {
            int score;
            float boost;
            qsizetype index;
        };
        QList<Scored> scored;
        for (qsizetype i = 0; i < catalogue.size(); ++i) {
            if (const int s = Search::score(catalogue[i], query))
                scored.append({s, boost.weight[size_t(i)], i});
        }
        // The boost is consulted only when scores are equal, so an item at 800 without a boost
        // stays ahead of one at 700 with a boost of 5.
        std::stable_sort(scored.begin(), scored.end(), [](const Scored &a, const Scored &b) {
            return a.score != b.score ? a.score > b.score : a.boost > b.boost;
        });
        Items expected;
        for (const Scored &s : scored.first(qMin<qsizetype>(scored.size(), 100)))
            expected << catalogue[s.index];
        // Sorting comes before the cut in the expected list, so a boosted item late in a large
        // tier displaces an unboosted one that would otherwise fill the last place.
        QCOMPARE(Search::filter(catalogue, query, &boost), expected);
    }
}

QTEST_APPLESS_MAIN(TestSearch)
#include "tst_search.moc"
