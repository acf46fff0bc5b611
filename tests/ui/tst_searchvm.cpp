/*
 * Checks how a search view model filters, selects, opens and copies items, without a display. Each
 * test builds its own SearchVM, feeds it items from the small factories below, drives it through
 * its setters, and compares the resulting state, signals and callbacks. Opened addresses are read
 * back from one catcher that all tests share and that is emptied before each run. Expected
 * rankings mostly come from calling Search::filter on the same items, so these tests pin how the
 * model uses the ranking, not the ranking rules themselves.
 */
#include "core/Search.h"
#include "ui/SearchVM.h"
#include "UrlCatcher.h"

#include <QDesktopServices>
#include <QSignalSpy>
#include <QTest>

using namespace velkarin;
using namespace Qt::StringLiterals;

namespace {

Item repoWithUrl(const QString &name, const QString &url)
{
    return Item(u"https://github.com/o/"_s + name, Kind::Repo, name, u"o"_s, url, false, std::nullopt);
}

Item repo(const QString &name)
{
    return repoWithUrl(name, u"https://github.com/o/"_s + name);
}

// Titles run from r0 to r(count-1) in list order, so slices of the list can be compared directly.
// A count of 0 gives an empty list.
Items repos(int count)
{
    Items items;
    for (int i = 0; i < count; ++i)
        items.append(repo(u"r%1"_s.arg(i)));
    return items;
}

} // namespace


// Qt Test runs the private slots as tests; a slot whose name ends in _data only supplies rows, and
// its partner runs once for each row.
class TestSearchVM : public QObject
{
    Q_OBJECT

private:
    // The schemes that must be refused are listed beside http and https, so that a wrongly opened
    // file or mailto link would show up in urls and fail the emptiness checks.
    test::UrlCatcher m_catcher{{u"https"_s, u"http"_s, u"file"_s, u"ftp"_s, u"javascript"_s, u"mailto"_s}};

private Q_SLOTS:
    // Qt Test calls init before each test function and each data row. Without the clear, a URL
    // opened by one row would still be there when the next row compares the whole list.
    void init() { m_catcher.urls.clear(); }

    void newInstanceHasInitialValues()
    {
        SearchVM vm;
        QCOMPARE(vm.query(), QString());
        QVERIFY(vm.results().isEmpty());
        QCOMPARE(vm.selected(), 0);
        QCOMPARE(vm.focusTick(), 0);
        QCOMPARE(vm.hasToken(), true);
        QVERIFY(vm.all().isEmpty());
        vm.onClose(); // a no-op until the application sets it
    }

    // Each row assigns the value a new instance already holds, so a setter that skipped equal
    // values would emit nothing and fail. The SIGNAL() strings let a single column choose the
    // signal to spy on.
    void everyAssignmentNotifies_data()
    {
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<std::function<void(SearchVM &)>>("assign");
        QTest::newRow("same query") << QByteArray(SIGNAL(queryChanged()))
                                    << std::function<void(SearchVM &)>([](SearchVM &vm) { vm.setQuery({}); });
        QTest::newRow("same results") << QByteArray(SIGNAL(resultsChanged()))
                                      << std::function<void(SearchVM &)>([](SearchVM &vm) { vm.setResults({}); });
        QTest::newRow("same selected") << QByteArray(SIGNAL(selectedChanged()))
                                       << std::function<void(SearchVM &)>([](SearchVM &vm) { vm.setSelected(0); });
        QTest::newRow("same focusTick") << QByteArray(SIGNAL(focusTickChanged()))
                                        << std::function<void(SearchVM &)>([](SearchVM &vm) { vm.setFocusTick(0); });
        QTest::newRow("same hasToken") << QByteArray(SIGNAL(hasTokenChanged()))
                                       << std::function<void(SearchVM &)>([](SearchVM &vm) { vm.setHasToken(true); });
    }
    void everyAssignmentNotifies()
    {
        QFETCH(QByteArray, signal);
        QFETCH(std::function<void(SearchVM &)>, assign);
        SearchVM vm;
        QSignalSpy spy(&vm, signal.constData());
        assign(vm);
        // The repeated assignment shows that notification doesn't depend on a change: two equal
        // assignments must give a count of 2.
        assign(vm);
        QCOMPARE(spy.count(), 2);
    }

    // Old results and a selection of 5 are planted first to show that setItems replaces both. With
    // 250 items and no query, all() keeps the full 250 while results() holds r0 to r99 in their
    // given order.
    void setItemsWithEmptyQueryGivesFirstHundred()
    {
        SearchVM vm;
        vm.setResults({repo(u"old"_s)});
        vm.setSelected(5);
        const Items items = repos(250);
        vm.setItems(items);
        QCOMPARE(vm.all(), items);
        QCOMPARE(vm.results(), items.mid(0, 100));
        QCOMPARE(vm.selected(), 0);
    }

    void setItemsKeepsQueryAndRanksAgainstIt()
    {
        SearchVM vm;
        vm.setQuery(u"acme"_s);
        vm.setSelected(3);
        // Created after setQuery, so it counts only what setItems emits.
        QSignalSpy querySpy(&vm, &SearchVM::queryChanged);
        // The exact match comes last in the input, so results left in input order would fail the
        // check on the first title.
        const Items items{repo(u"other"_s), repo(u"my-acme"_s), repo(u"acme"_s)};
        vm.setItems(items);
        QCOMPARE(vm.query(), u"acme"_s);
        QCOMPARE(querySpy.count(), 0);
        QCOMPARE(vm.results(), Search::filter(items, u"acme"));
        QCOMPARE(vm.results().first().title(), u"acme"_s);
        QCOMPARE(vm.selected(), 0);
    }

    // The test uses four rows, so valid indexes are 0 to 3. From 2, a delta of 5 would reach 7 and
    // is held at 3; a delta of -7 would reach -5 and is held at 0.
    void moveClampsWithoutWrapping_data()
    {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("delta");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("down on the last row stays") << qint64(3) << qint64(1) << qint64(3);
        QTest::newRow("up on the first row stays") << qint64(0) << qint64(-1) << qint64(0);
        QTest::newRow("big step down stops at the last") << qint64(2) << qint64(5) << qint64(3);
        QTest::newRow("big step up stops at the first") << qint64(2) << qint64(-7) << qint64(0);
        QTest::newRow("one down") << qint64(1) << qint64(1) << qint64(2);
        // 2 plus the largest qint64 doesn't fit in a qint64, and signed overflow is undefined, so
        // move can't simply add first and clamp afterwards.
        QTest::newRow("extreme delta does not overflow")
            << qint64(2) << std::numeric_limits<qint64>::max() << qint64(3);
        QTest::newRow("extreme negative delta") << qint64(2) << std::numeric_limits<qint64>::min() << qint64(0);
    }
    void moveClampsWithoutWrapping()
    {
        QFETCH(qint64, from);
        QFETCH(qint64, delta);
        QFETCH(qint64, expected);
        SearchVM vm;
        vm.setItems(repos(4));
        vm.setSelected(from);
        QSignalSpy spy(&vm, &SearchVM::selectedChanged);
        vm.move(delta);
        QCOMPARE(vm.selected(), expected);
        QCOMPARE(spy.count(), 1); // notified even when clamped to the same value
    }

    // With no rows there is no index to clamp to, so move leaves even the out-of-range 7 in place
    // and emits nothing, unlike a clamped move on a filled list.
    void moveWithNoResultsChangesNothing()
    {
        SearchVM vm;
        vm.setSelected(7);
        QSignalSpy spy(&vm, &SearchVM::selectedChanged);
        vm.move(1);
        vm.move(-1);
        QCOMPARE(vm.selected(), 7);
        QCOMPARE(spy.count(), 0);
    }

    // No web base is set in this test, and hosts other than github.com still open. What decides
    // here is an http or https scheme in any letter case, a URL that parses (a space in the host
    // does not), and the absence of user info.
    void openSelectedOpensOnlyWebUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << u"https://github.com/o/r"_s << true;
        QTest::newRow("http") << u"http://ghe.example.test/o/r"_s << true;
        QTest::newRow("upper-case scheme") << u"HTTPS://github.com/o/r"_s << true;
        QTest::newRow("file") << u"file:///etc/passwd"_s << false;
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << false;
        QTest::newRow("ftp") << u"ftp://example.test/x"_s << false;
        QTest::newRow("mailto") << u"mailto:a@example.test"_s << false;
        QTest::newRow("desktop file path") << u"/usr/share/applications/evil.desktop"_s << false;
        QTest::newRow("relative") << u"o/r"_s << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("not a url") << u"https://exa mple.com/"_s << false;
        QTest::newRow("user info") << u"https://user@github.com/o/r"_s << false;
    }
    void openSelectedOpensOnlyWebUrls()
    {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        SearchVM vm;
        int closed = 0;
        vm.onClose = [&closed] { ++closed; };
        // The URL under test sits in the second row behind one that may be opened, so code that
        // ignored the selection would open the wrong address and be noticed.
        vm.setItems({repo(u"a"_s), repoWithUrl(u"b"_s, url)});
        vm.setSelected(1);
        vm.openSelected();
        if (opens) {
            QCOMPARE(m_catcher.urls, QList<QUrl>{QUrl(url)});
            QCOMPARE(closed, 1);
        } else {
            // value(0) yields an empty QUrl when the list is empty, where at(0) would be out of
            // range, so the message expression is valid in the passing case too.
            QVERIFY2(m_catcher.urls.isEmpty(), qPrintable(m_catcher.urls.value(0).toString()));
            QCOMPARE(closed, 0);
        }
    }

    void openSelectedStaysOnTheWebBase_data()
    {
        QTest::addColumn<QString>("webBase");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        const QString github = u"https://github.com"_s;
        QTest::newRow("a repository on the web base") << github << u"https://github.com/o/r"_s << true;
        QTest::newRow("host in another case") << github << u"https://GitHub.com/o/r"_s << true;
        QTest::newRow("explicit default port") << github << u"https://github.com:443/o/r"_s << true;
        QTest::newRow("another host") << github << u"https://evil.example/phish"_s << false;
        QTest::newRow("a downgrade to http") << github << u"http://github.com/o/r"_s << false;
        QTest::newRow("user info hiding the host") << github << u"https://github.com@evil.example/x"_s << false;
        QTest::newRow("a subdomain") << github << u"https://github.com.evil.example/x"_s << false;
        QTest::newRow("another port") << github << u"https://github.com:8443/o/r"_s << false;
        QTest::newRow("enterprise base with a path") << u"https://ghe.example/api"_s << u"https://ghe.example/o/r"_s
                                                     << true;
        QTest::newRow("loopback base and port") << u"http://127.0.0.1:8080"_s << u"http://127.0.0.1:8080/o/r"_s
                                                << true;
        QTest::newRow("loopback, another port") << u"http://127.0.0.1:8080"_s << u"http://127.0.0.1:9090/o/r"_s
                                                << false;
    }
    void openSelectedStaysOnTheWebBase()
    {
        QFETCH(QString, webBase);
        QFETCH(QString, url);
        QFETCH(bool, opens);
        SearchVM vm;
        vm.setWebBase(QUrl(webBase));
        vm.setItems({repoWithUrl(u"b"_s, url)});
        // No selection is set, because setItems leaves it at 0, the only row.
        vm.openSelected();
        QCOMPARE(m_catcher.urls.size(), opens ? 1 : 0);
    }

    // " #N" puts the best repository's issue N on top; everything else ranks
    // as the rest of the query alone would.
    void typedReference_data()
    {
        // An empty top means that no reference row is expected. In "velk   #7" the partial name is
        // enough to find velkarin, and the address is then built as o/velkarin/issues/7 on the web
        // base.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("top"); // the first row's title, or the plain ranking's
        QTest::addColumn<QString>("url");
        QTest::newRow("name and number")
            << u"velkarin #123"_s << u"Issue or pull request #123 in o/velkarin"_s
            << u"https://github.com/o/velkarin/issues/123"_s;
        QTest::newRow("several spaces") << u"velk   #7"_s << u"Issue or pull request #7 in o/velkarin"_s
                                        << u"https://github.com/o/velkarin/issues/7"_s;
        QTest::newRow("no space before #: a plain query") << u"velkarin#123"_s << QString() << QString();
        QTest::newRow("ten digits: a plain query") << u"velkarin #1234567890"_s << QString() << QString();
        QTest::newRow("#0 is no issue") << u"velkarin #0"_s << QString() << QString();
        QTest::newRow("no repository matches the rest") << u"zzz #5"_s << QString() << QString();
    }
    void typedReference()
    {
        QFETCH(QString, query);
        QFETCH(QString, top);
        QFETCH(QString, url);
        SearchVM vm;
        vm.setWebBase(QUrl(u"https://github.com"_s));
        vm.setItems({repo(u"velkarin"_s), repo(u"tools"_s)});
        vm.setQuery(query);
        // The items arrive before the query here, so refilter ranks them against it. When the
        // query is set first, setItems does that itself.
        vm.refilter();
        if (top.isEmpty()) {
            // Covers two cases: text that isn't a reference is ranked whole, while a reference
            // whose rest matches no repository is ranked by that rest, with no extra row on top.
            const auto reference = SearchVM::referenceIn(query);
            QCOMPARE(vm.results(), Search::filter(vm.all(), reference ? reference->rest : query));
            return;
        }
        QCOMPARE(vm.results().first().title(), top);
        QCOMPARE(vm.results().first().url(), url);
        // Below it, the rest of the query's own ranking, unchanged.
        QCOMPARE(vm.results().mid(1), Search::filter(vm.all(), SearchVM::referenceIn(query)->rest));
        // The selection is still 0, so this opens the added reference row and shows that its
        // address passes the same web base check as a repository's.
        vm.openSelected();
        QCOMPARE(m_catcher.urls, QList<QUrl>{QUrl(url)});
    }

    // The clone text is the item's URL with "git clone " before it and ".git" after it, including
    // any path in the base such as /gh. Empty columns mean the copy must be refused.
    void copyTexts_data()
    {
        QTest::addColumn<QString>("webBase");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("copied");
        QTest::addColumn<QString>("clone");
        QTest::newRow("github.com") << u"https://github.com"_s << u"https://github.com/o/tool"_s
                                    << u"https://github.com/o/tool"_s << u"git clone https://github.com/o/tool.git"_s;
        QTest::newRow("Enterprise") << u"https://ghe.example.com/gh"_s << u"https://ghe.example.com/gh/o/tool"_s
                                    << u"https://ghe.example.com/gh/o/tool"_s
                                    << u"git clone https://ghe.example.com/gh/o/tool.git"_s;
        QTest::newRow("refused: another host") << u"https://github.com"_s << u"https://evil.example/o/tool"_s
                                               << QString() << QString();
    }
    void copyTexts()
    {
        QFETCH(QString, webBase);
        QFETCH(QString, url);
        QFETCH(QString, copied);
        QFETCH(QString, clone);
        SearchVM vm;
        vm.setWebBase(QUrl(webBase));
        QStringList clipboard;
        vm.onCopy = [&clipboard](const QString &text) { clipboard << text; };
        vm.setItems({repoWithUrl(u"tool"_s, url)});
        // The return value tells whether anything was copied. The calls run in the order Url, then
        // CloneHttps, which is the order the expected list is built in; for a refused URL that
        // list stays empty, so onCopy must not be called even with an empty string.
        QCOMPARE(vm.copySelected(SearchVM::Copy::Url), !copied.isEmpty());
        QCOMPARE(vm.copySelected(SearchVM::Copy::CloneHttps), !clone.isEmpty());
        QStringList expected;
        for (const QString &text : {copied, clone})
            if (!text.isEmpty())
                expected << text;
        QCOMPARE(clipboard, expected);
        QVERIFY(m_catcher.urls.isEmpty()); // copying opens nothing
    }

    // With four results the valid indexes are 0 to 3, so -1 and 4 are the nearest misses. With
    // none, even the default selection of 0 points at nothing.
    void openSelectedOutOfRangeDoesNothing_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("selected");
        QTest::newRow("no results") << 0 << qint64(0);
        QTest::newRow("negative") << 4 << qint64(-1);
        QTest::newRow("one past the end") << 4 << qint64(4);
    }
    void openSelectedOutOfRangeDoesNothing()
    {
        QFETCH(int, count);
        QFETCH(qint64, selected);
        SearchVM vm;
        int closed = 0;
        vm.onClose = [&closed] { ++closed; };
        vm.setItems(repos(count));
        // Must follow setItems, which resets the selection to 0; in the other order the four-item
        // rows would open the first result.
        vm.setSelected(selected);
        vm.openSelected();
        QVERIFY(m_catcher.urls.isEmpty());
        QCOMPARE(closed, 0);
    }

    // Opening must not clear the search: query, results and selection are compared with their
    // values from before the call. The query "r" occurs in every generated title, and at least
    // three results are needed for index 2.
    void openSelectedLeavesStateAlone()
    {
        SearchVM vm;
        bool closed = false;
        vm.onClose = [&closed] { closed = true; };
        vm.setQuery(u"r"_s);
        vm.setItems(repos(5));
        vm.setSelected(2);
        const Items results = vm.results();
        vm.openSelected();
        QVERIFY(closed);
        QCOMPARE(m_catcher.urls, QList<QUrl>{QUrl(results.at(2).url())});
        QCOMPARE(vm.query(), u"r"_s);
        QCOMPARE(vm.results(), results);
        QCOMPARE(vm.selected(), 2);
    }
};

QTEST_GUILESS_MAIN(TestSearchVM)
#include "tst_searchvm.moc"
