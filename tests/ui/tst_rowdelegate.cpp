/*
 * Checks how a result row is measured and painted. The layout tests hand RowDelegate::layout an
 * item, a width of 600 and the flags for a first and a last row, then compare the rectangles it
 * returns; they need no window. Two further tests show a SearchView over a SearchVM, render the
 * list's viewport into a transparent image and read single pixels. Where a test checks an age, the
 * delegate is given a fixed reference time before the layout is asked for.
 */
#include "core/RecentItems.h"
#include "ui/ResultListModel.h"
#include "ui/RowDelegate.h"
#include "ui/SearchView.h"
#include "ui/SearchVM.h"
#include "ui/TintedIcon.h"

#include <QImage>
#include <QListView>
#include <QPainter>
#include <QTest>
#include <QTimeZone>

using namespace velkarin;
using namespace Qt::StringLiterals;

namespace {

// Fixed and in UTC, so that age labels depend on neither the clock nor the time zone of the
// machine running the tests.
const QDateTime now(QDate(2024, 6, 1), QTime(12, 0), QTimeZone::utc());

// The URL is built from the title alone and passed twice, as the first argument and as the
// address. Rows within one list therefore need different titles: the recent items, for one, are
// recorded by URL.
Item item(Kind kind, const QString &title, bool isPrivate, std::optional<QString> pushedAt,
          const QString &subtitle = u"owner"_s)
{
    const QString url = u"https://github.com/"_s + title;
    return Item(url, kind, title, subtitle, url, isPrivate, std::move(pushedAt));
}

} // namespace

class TestRowDelegate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The four rows are every pairing of the two kinds with private and public. The lock depends
    // on privacy alone and the badge on the kind alone.
    void marksAndBadge_data()
    {
        // The kind and, further down, the marks travel as int, which QtTest can store in a column
        // without a metatype of their own; the tests convert them back.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("isPrivate");
        QTest::addColumn<bool>("lock");
        QTest::addColumn<bool>("badge");
        QTest::newRow("public repository: neither") << int(Kind::Repo) << false << false << false;
        QTest::newRow("private repository: lock, no badge") << int(Kind::Repo) << true << true << false;
        QTest::newRow("organisation: badge") << int(Kind::Org) << false << false << true;
        QTest::newRow("private organisation: both") << int(Kind::Org) << true << true << true;
    }
    void marksAndBadge()
    {
        QFETCH(int, kind);
        QFETCH(bool, isPrivate);
        QFETCH(bool, lock);
        QFETCH(bool, badge);
        RowDelegate delegate;
        delegate.setReferenceTime(now);
        const auto g = delegate.layout(item(Kind(kind), u"name"_s, isPrivate, std::nullopt), 600, false, false);
        QCOMPARE(!g.lock.isEmpty(), lock);
        QCOMPARE(!g.badge.isEmpty(), badge);
        // Marks follow the title on its line: title, then lock, then badge.
        if (lock)
            QVERIFY(g.lock.left() >= g.title.right() + RowDelegate::titleSpacing - 1);
        // Without a lock the badge closes up to the title instead of leaving a gap where the lock
        // would be. The 1 taken off here and in the checks like it is slack for rounding.
        if (badge)
            QVERIFY(g.badge.left() >= (lock ? g.lock.right() : g.title.right()) + RowDelegate::titleSpacing - 1);
        QVERIFY(g.subtitle.top() >= g.title.bottom());
    }

    void archivedForkAndStar_data()
    {
        QTest::addColumn<int>("marks");
        QTest::addColumn<bool>("star");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("described");
        using M = Item::Mark;
        QTest::newRow("none") << 0 << false << QStringList() << u"owner"_s;
        QTest::newRow("starred") << int(M::Starred) << true << QStringList() << u"owner · starred"_s;
        QTest::newRow("archived") << int(M::Archived) << false << QStringList{u"archived"_s}
                                  << u"owner · archived"_s;
        // The star is an icon with a rectangle of its own, so it is not among the tags, but the
        // description does spell it out. Both keep the order archived, then fork.
        QTest::newRow("a starred archived fork")
            << int(M::Starred | M::Archived | M::Fork) << true << QStringList{u"archived"_s, u"fork"_s}
            << u"owner · starred · archived · fork"_s;
    }
    // The marks follow the title on its line, in words for screen readers too.
    void archivedForkAndStar()
    {
        QFETCH(int, marks);
        QFETCH(bool, star);
        QFETCH(QStringList, tags);
        QFETCH(QString, described);
        RowDelegate delegate;
        // The item is private in every row, so there is always a lock to measure from: title,
        // lock, star, then tags.
        const Item row = item(Kind::Repo, u"name"_s, true, std::nullopt).withMarks(Item::Marks::fromInt(marks));
        const auto g = delegate.layout(row, 600, false, false);
        QCOMPARE(!g.star.isEmpty(), star);
        QStringList texts;
        // The right edge of the mark before, moved on by each tag in the loop. For the starred
        // archived fork, "archived" is measured from the star and "fork" from "archived".
        qreal right = star ? g.star.right() : g.lock.right();
        if (star)
            QVERIFY(g.star.left() >= g.lock.right() + RowDelegate::titleSpacing - 1);
        for (const RowDelegate::Tag &tag : g.tags) {
            texts << tag.text;
            QVERIFY(tag.rect.left() >= right + RowDelegate::titleSpacing - 1);
            QVERIFY(tag.rect.right() <= 600);
            // Tags stay within the title's line: not above its top and not down into the subtitle.
            QVERIFY(tag.rect.top() >= g.title.top() - 1 && tag.rect.bottom() <= g.subtitle.top() + 1);
            right = tag.rect.right();
        }
        QCOMPARE(texts, tags);
        // Marks take no extra line.
        QCOMPARE(g.height, delegate.layout(item(Kind::Repo, u"name"_s, true, std::nullopt), 600, false, false).height);

        ResultListModel model;
        // The spoken description comes from the model, not from the delegate's layout, so it is
        // checked apart from the rectangles.
        model.setResults({row});
        QCOMPARE(model.index(0).data(Qt::AccessibleDescriptionRole).toString(), described);
    }

    // The recently opened rows heading an empty query end with a thin rule;
    // no other row has one.
    void recentRowsEndWithARule()
    {
        Items all;
        for (int i = 0; i < 6; ++i)
            all << item(Kind::Repo, u"r%1"_s.arg(i), false, std::nullopt);
        RecentItems recent;
        // The older visit is recorded first, so the order expected below, r2 before r4, must come
        // from the times and not from the catalogue or the order of recording alone.
        recent.record(all.at(4).url(), now.addDays(-1));
        recent.record(all.at(2).url(), now);
        Preferences preferences;
        preferences.recentFirst = true;
        SearchVM vm;
        SearchView view(&vm);
        vm.setCatalogue(ShownCatalogue(all, preferences, &recent, now));
        QCOMPARE(vm.recentCount(), 2);
        QCOMPARE(vm.results().at(0).title(), u"r2"_s);
        QCOMPARE(vm.results().at(1).title(), u"r4"_s);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QListView *list = view.resultList();
        // With two recent rows the rule belongs under the second of them, index 1; the other rows
        // must report none.
        for (int row = 0; row < list->model()->rowCount(); ++row)
            QCOMPARE(list->model()->index(row, 0).data(ResultListModel::RuleBelowRole).toBool(), row == 1);
        const QRect ruled = list->visualRect(list->model()->index(1, 0));
        const QRect plain = list->visualRect(list->model()->index(2, 0));
        // Of six rows, 1 and 2 are neither first nor last, so neither has the extra edge padding
        // and the rule's space is the whole difference between them.
        QCOMPARE(ruled.height(), plain.height() + int(RowDelegate::ruleSpace));

        QImage image(list->viewport()->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // Empty render flags leave out the window background that render() draws by default.
        // Pixels the rows do not paint stay transparent, which the alpha checks below rely on.
        list->viewport()->render(&image, {}, {}, QWidget::RenderFlags());
        // The middle of the strip that the rule adds at the bottom of the row.
        const int ruleY = ruled.bottom() - int(RowDelegate::ruleSpace) / 2;
        QVERIFY(image.pixelColor(ruled.center().x(), ruleY).alpha() > 0);
        QCOMPARE(image.pixelColor(ruled.center().x(), plain.bottom() - 1).alpha(), 0);
        // Typing ends the head and its rule.
        vm.setQuery(u"r"_s);
        vm.refilter();
        QCOMPARE(vm.recentCount(), 0);
        // Every title begins with "r", so the row is still in the list and the false is its own
        // answer, not that of an invalid index.
        QVERIFY(!list->model()->index(1, 0).data(ResultListModel::RuleBelowRole).toBool());
    }

    void ageLabel_data()
    {
        // An optional, so that an item with no push time and one whose time cannot be read are
        // separate cases; both end without a label.
        QTest::addColumn<std::optional<QString>>("pushedAt");
        QTest::addColumn<QString>("label");
        // From 09:00 to the reference time of 12:00 is three hours.
        QTest::newRow("hours ago") << std::optional<QString>(u"2024-06-01T09:00:00Z"_s) << u"3h"_s;
        QTest::newRow("never pushed: no label") << std::optional<QString>() << QString();
        QTest::newRow("unparsable: no label") << std::optional<QString>(u"yesterday"_s) << QString();
    }
    void ageLabel()
    {
        QFETCH(std::optional<QString>, pushedAt);
        QFETCH(QString, label);
        RowDelegate delegate;
        delegate.setReferenceTime(now);
        const auto g = delegate.layout(item(Kind::Repo, u"name"_s, false, pushedAt), 600, false, false);
        QCOMPARE(g.ageText, label);
        // Without a label the age takes no rectangle either.
        QCOMPARE(g.age.isEmpty(), label.isEmpty());
        if (!label.isEmpty()) {
            // Right-aligned at the row's inner edge: 6 inset + 16 padding.
            QCOMPARE(qRound(g.age.right()), 600 - 6 - 16);
        }
    }

    void longTitlesWrapInsideTheColumn()
    {
        RowDelegate delegate;
        delegate.setReferenceTime(now);
        // Twice 74 characters without a space, far too long for one line of a 600-pixel row, so
        // the breaks have to be found inside the name. Both rows are private and carry the same
        // age, which leaves the title as their only difference.
        const QString longTitle = u"terraform-modules-for-the-shared-platform-team-and-their-staging-clusters-"_s.repeated(2);
        const auto shortRow = delegate.layout(item(Kind::Repo, u"x"_s, true, u"2024-06-01T09:00:00Z"_s), 600, false, false);
        const auto longRow = delegate.layout(item(Kind::Repo, longTitle, true, u"2024-06-01T09:00:00Z"_s), 600, false, false);
        // At least two lines' worth of the short title's height.
        QVERIFY(longRow.title.height() >= 2 * shortRow.title.height() - 1);
        QVERIFY(longRow.height > shortRow.height);
        // Nothing runs under the age label, and the lock still fits before it.
        QVERIFY(longRow.lock.right() <= longRow.age.left() - RowDelegate::spacing + 1);
        QVERIFY(longRow.title.right() <= longRow.age.left() - RowDelegate::spacing + 1);
    }

    void paddingAndHighlightInset()
    {
        RowDelegate delegate;
        const Item it = item(Kind::Repo, u"name"_s, false, std::nullopt);
        const auto middle = delegate.layout(it, 600, false, false);
        const auto first = delegate.layout(it, 600, true, false);
        const auto last = delegate.layout(it, 600, false, true);
        // The first and the last row are each 6 taller than one in the middle. For the first row
        // the extra lies above the highlight, which therefore starts at 6 instead of 0.
        QCOMPARE(first.height, middle.height + 6);
        QCOMPARE(last.height, middle.height + 6);
        QCOMPARE(first.highlight.top(), 6.0);
        QCOMPARE(middle.highlight.left(), 6.0);
        QCOMPARE(middle.highlight.right(), 594.0);
        // The highlight is inset only at the sides, from 6 to 600 − 6 = 594; vertically it fills a
        // middle row.
        QCOMPARE(middle.highlight.height(), middle.height);
        // 7 above and below the text column.
        QVERIFY(middle.title.top() >= 7 - 0.5);
        QVERIFY(middle.subtitle.bottom() <= middle.height - 7 + 0.5);
    }

    void iconsAreTintedAndSharpAtTwoX()
    {
        const QColor colour(0x20, 0x60, 0xe0);
        const QPixmap one = TintedIcon::pixmap(TintedIcon::Name::Folder, {16, 16}, colour, 1);
        // The size asked for is in logical pixels. At a scale of 2 the pixmap holds 32 × 32 device
        // pixels and reports a ratio of 2, so it still covers 16 × 16 on screen.
        const QPixmap two = TintedIcon::pixmap(TintedIcon::Name::Folder, {16, 16}, colour, 2);
        QCOMPARE(one.size(), QSize(16, 16));
        QCOMPARE(two.size(), QSize(32, 32));
        QCOMPARE(two.devicePixelRatio(), 2.0);
        const QImage image = two.toImage().convertToFormat(QImage::Format_ARGB32);
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Partly covered edge pixels are passed over, as blending may round their colour.
                if (c.alpha() == 255) {
                    ++opaque;
                    QCOMPARE(c.rgb(), colour.rgb());
                }
            }
        }
        QVERIFY(opaque > 20); // the artwork was found and filled
        for (auto name : {TintedIcon::Name::Building, TintedIcon::Name::Lock, TintedIcon::Name::Search})
            QVERIFY(!TintedIcon::pixmap(name, {16, 16}, colour, 2).toImage().isNull());
    }

    // The selected row is painted on the accent, inset from the list's sides;
    // other rows leave the panel background alone.
    void selectedRowIsPaintedOnTheAccent()
    {
        SearchVM vm;
        SearchView view(&vm);
        QPalette palette = view.palette();
        const QColor accent(0x10, 0x80, 0x20);
        palette.setColor(QPalette::Highlight, accent);
        view.setPalette(palette);
        // Three rows, so that the selected one is in the middle and a row after it can show that
        // the accent stays within its own row.
        vm.setItems({item(Kind::Repo, u"a"_s, false, std::nullopt), item(Kind::Repo, u"b"_s, true, std::nullopt),
                     item(Kind::Org, u"c"_s, false, std::nullopt)});
        vm.setSelected(1);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QListView *list = view.resultList();
        QImage image(list->viewport()->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        list->viewport()->render(&image, {}, {}, QWidget::RenderFlags());
        const QRect selected = list->visualRect(list->model()->index(1, 0));
        const QRect other = list->visualRect(list->model()->index(2, 0));
        // x = 10 lies past the highlight's 6-pixel inset and x = 3 before it, so the two reads
        // fall on either side of its left edge.
        QCOMPARE(image.pixelColor(10, selected.center().y()).rgb(), accent.rgb());
        QCOMPARE(image.pixelColor(3, selected.center().y()).alpha(), 0); // 6-pixel inset
        QCOMPARE(image.pixelColor(10, other.center().y()).alpha(), 0);
    }
};

QTEST_MAIN(TestRowDelegate)
#include "tst_rowdelegate.moc"
