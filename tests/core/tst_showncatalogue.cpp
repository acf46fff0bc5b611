#include "core/RecentItems.h"
#include "core/Search.h"
#include "core/ShownCatalogue.h"

#include <QTest>
#include <QTimeZone>

using namespace velkarin;
using namespace Qt::StringLiterals;

namespace {

using M = Item::Mark;

Item repo(const QString &owner, const QString &name, Item::Marks marks = {})
{
    const QString url = u"https://github.com/"_s + owner + u'/' + name;
    return Item(url, Kind::Repo, name, owner, url, false, std::nullopt, marks);
}

// 150 repositories, some archived, some forks, some both, some starred.
Items catalogue()
{
    Items items{Item(u"https://github.com/acme"_s, Kind::Org, u"acme"_s, u"Organization"_s,
                     u"https://github.com/acme"_s, false, std::nullopt)};
    for (int i = 0; i < 150; ++i) {
        Item::Marks marks;
        if (i % 7 == 3)
            marks |= M::Archived;
        if (i % 5 == 1)
            marks |= M::Fork;
        if (i % 11 == 2)
            marks |= M::Starred;
        items << repo(i % 2 ? u"acme"_s : u"mara-k"_s, u"tool-%1"_s.arg(i), marks);
    }
    return items;
}

const QDateTime now = QDateTime(QDate(2026, 12, 18), QTime(12, 0), QTimeZone::utc());

QStringList titles(const Items &items)
{
    QStringList out;
    for (const Item &item : items)
        out << item.title();
    return out;
}

} // namespace

class TestShownCatalogue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A user who touched no setting sees what a version without settings
    // showed, whatever was opened meanwhile.
    void defaultsShowTodaysResults_data()
    {
        QTest::addColumn<QString>("query");
        for (const char *query : {"", "   ", "tool", "tool-1", "acme", "t1", "mara tool-4", "zzz", "ORG"})
            QTest::newRow(query) << QString::fromUtf8(query);
    }

    void defaultsShowTodaysResults()
    {
        QFETCH(QString, query);
        const Items all = catalogue();
        RecentItems recent;
        recent.record(all.at(120).url(), now.addDays(-2));
        recent.record(all.at(30).url(), now.addSecs(-60));
        const ShownCatalogue shown(all, Preferences(), &recent, now);
        QCOMPARE(shown.items(), all);
        QCOMPARE(shown.hiddenCount(), 0);
        const ShownCatalogue::Results results = shown.filter(query);
        QCOMPARE(results.items, Search::filter(all, query));
        QCOMPARE(results.recentCount, 0);
        QCOMPARE(shown.all(), all);
    }

    void hiding_data()
    {
        QTest::addColumn<bool>("archived");
        QTest::addColumn<bool>("forks");
        QTest::newRow("archived") << true << false;
        QTest::newRow("forks") << false << true;
        QTest::newRow("both") << true << true;
    }

    void hiding()
    {
        QFETCH(bool, archived);
        QFETCH(bool, forks);
        const Items all = catalogue();
        Preferences preferences;
        preferences.hideArchived = archived;
        preferences.hideForks = forks;
        const ShownCatalogue shown(all, preferences, nullptr, now);
        Items expected;
        for (const Item &item : all) {
            if (!(archived && item.isArchived()) && !(forks && item.isFork()))
                expected << item;
        }
        QCOMPARE(shown.items(), expected);
        // An item both archived and a fork counts once.
        QCOMPARE(shown.hiddenCount(), all.size() - expected.size());
        for (const char *query : {"", "tool-3", "tool"})
            QCOMPARE(shown.filter(QString::fromUtf8(query)).items, Search::filter(expected, QString::fromUtf8(query)));
    }

    // Most recent first, at most ten, only what is shown, then the rest in
    // catalogue order without them, the panel's cap kept.
    void recentHeadOnAnEmptyQuery()
    {
        const Items all = catalogue();
        RecentItems recent;
        recent.record(u"https://github.com/elsewhere/gone"_s, now.addDays(-1)); // no longer in the catalogue
        for (int i = 0; i < 12; ++i)
            recent.record(all.at(140 - i * 10).url(), now.addSecs(-3600 * (12 - i)));
        Preferences preferences;
        preferences.recentFirst = true;
        preferences.hideArchived = true;
        const ShownCatalogue shown(all, preferences, &recent, now);
        const ShownCatalogue::Results results = shown.filter(u""_s);

        QStringList head;
        for (int i = 11; i >= 0 && head.size() < 10; --i) {
            const Item &item = all.at(140 - i * 10);
            if (!item.isArchived())
                head << item.title();
        }
        QCOMPARE(results.recentCount, 10);
        QCOMPARE(titles(results.items.first(10)), head);
        QCOMPARE(results.items.size(), Search::resultCap);
        Items rest = shown.items();
        rest.removeIf([&](const Item &item) { return head.contains(item.title()); });
        QCOMPARE(results.items.sliced(10), rest.first(Search::resultCap - 10));
        // The launchers' whole list: the same head, then everything else.
        QCOMPARE(titles(shown.all().first(10)), head);
        QCOMPARE(shown.all().size(), shown.items().size());
    }

    // Within a tier, what was opened more and more recently comes first; a
    // better tier still wins over any recency.
    void recencyOrdersWithinATier()
    {
        const Items all{repo(u"a"_s, u"deploy"_s), repo(u"a"_s, u"deploy-tools"_s), repo(u"a"_s, u"deploy-web"_s),
                        repo(u"a"_s, u"deploy-api"_s), repo(u"a"_s, u"old-deploy"_s)};
        RecentItems recent;
        recent.record(all.at(1).url(), now.addDays(-60));
        for (int i = 0; i < 6; ++i)
            recent.record(all.at(3).url(), now.addDays(-35 + i));
        recent.record(all.at(2).url(), now.addDays(-20));
        recent.record(all.at(4).url(), now.addSecs(-60)); // the last one opened, but only "contains"
        Preferences preferences;
        preferences.recentFirst = true;
        const ShownCatalogue shown(all, preferences, &recent, now);
        // deploy-api: six opens a month ago (1.37) beats deploy-web's one (0.37)
        // and deploy-tools' one two months ago (0.05).
        QCOMPARE(titles(shown.filter(u"deploy"_s).items),
                 (QStringList{u"deploy"_s, u"deploy-api"_s, u"deploy-web"_s, u"deploy-tools"_s, u"old-deploy"_s}));
        QCOMPARE(shown.filter(u"deploy"_s).recentCount, 0);
        // Restricted to some items (one account), the order holds.
        const ShownCatalogue some = shown.restrictedTo([](const Item &item) { return item.title() != u"deploy"_s; });
        QCOMPARE(titles(some.filter(u"deploy"_s).items),
                 (QStringList{u"deploy-api"_s, u"deploy-web"_s, u"deploy-tools"_s, u"old-deploy"_s}));
        QCOMPARE(titles(some.filter(u""_s).items.first(4)),
                 (QStringList{u"old-deploy"_s, u"deploy-web"_s, u"deploy-api"_s, u"deploy-tools"_s}));
    }
};

QTEST_APPLESS_MAIN(TestShownCatalogue)
#include "tst_showncatalogue.moc"
