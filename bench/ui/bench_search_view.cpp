// One keystroke in the search view over a 2,600-item catalogue: from setting
// the field's text to the list repainted (filter, model reset, layout, paint).
// Runs offscreen. Prints the median per keystroke as the counter median_ms.

#include "accounts/MergedCatalogue.h"
#include "core/RecentItems.h"
#include "ui/SearchView.h"
#include "ui/SearchVM.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace velkarin;
using namespace Qt::StringLiterals;

namespace {

Items catalogue(const QString &host = u"https://github.com"_s)
{
    const QStringList words{u"api"_s,     u"web"_s,      u"infra"_s, u"deploy"_s, u"velkarin"_s, u"docs"_s,
                            u"service"_s, u"client"_s,   u"tools"_s, u"data"_s,   u"mobile"_s,   u"search"_s,
                            u"billing"_s, u"platform"_s, u"auth"_s,  u"events"_s, u"legacy"_s,   u"sdk"_s};
    Items items;
    items.reserve(2600);
    for (int i = 0; i < 100; ++i) {
        const QString login = words[i % words.size()] + u"-org-"_s + QString::number(i);
        const QString url = host + u'/' + login;
        items.append(Item(url, Kind::Org, login, u"Organization"_s, url, false, std::nullopt));
    }
    for (int i = 0; i < 2500; ++i) {
        const QString owner = u"owner"_s + QString::number(i % 37);
        const QString name = words[i % words.size()] + u'-' + words[(i / 7) % words.size()] + u'-'
                             + QString::number(i);
        const QString url = host + u'/' + owner + u'/' + name;
        const QString pushed = u"2024-%1-%2T10:00:00Z"_s.arg(1 + i % 12, 2, 10, QChar(u'0'))
                                   .arg(1 + i % 28, 2, 10, QChar(u'0'));
        items.append(Item(url, Kind::Repo, name, owner, url, i % 3 == 0, pushed));
    }
    return items;
}

// One account's 2,600 items, or two accounts' (the second on an Enterprise
// host), merged as the application merges them, each row naming its account.
Items catalogueOf(int accounts, SearchVM &vm)
{
    if (accounts == 1)
        return catalogue();
    Sites sites;
    sites.add({u"default"_s, u"github.com"_s, u"octocat"_s, QUrl(u"https://github.com"_s)});
    sites.add({u"b1"_s, u"ghe.example.com"_s, u"mona"_s, QUrl(u"https://ghe.example.com"_s)});
    vm.setSites(sites, true);
    return MergedCatalogue::merge({{u"default"_s, catalogue()}, {u"b1"_s, catalogue(u"https://ghe.example.com"_s)}});
}

// The settings at work: every 13th repository archived, every 7th a fork,
// every 11th starred (a mark each on its row), and 500 recently opened items
// first within their tiers.
ShownCatalogue withSettings(const Items &plain)
{
    Items items = plain;
    for (qsizetype i = 0; i < items.size(); ++i) {
        Item::Marks marks;
        if (i % 13 == 5)
            marks |= Item::Mark::Archived;
        if (i % 7 == 3)
            marks |= Item::Mark::Fork;
        if (i % 11 == 4)
            marks |= Item::Mark::Starred;
        items[i] = items[i].withMarks(marks);
    }
    const QDateTime now(QDate(2026, 12, 18), QTime(12, 0), QTimeZone::utc());
    RecentItems recent;
    for (int i = 0; i < 500; ++i)
        recent.record(items.at((i * 5) % items.size()).url(), now.addSecs(-3600LL * 4 * (500 - i)));
    Preferences preferences;
    preferences.recentFirst = true;
    return ShownCatalogue(items, preferences, &recent, now);
}

// Args: the number of accounts (2,600 items each), and 1 for the settings at work.
void keystroke(benchmark::State &state)
{
    SearchVM vm;
    SearchView view(&vm);
    const Items items = catalogueOf(int(state.range(0)), vm);
    if (state.range(1))
        vm.setCatalogue(withSettings(items));
    else
        vm.setItems(items);
    view.show();
    QCoreApplication::processEvents();
    QLineEdit *field = view.searchField();
    QListView *list = view.resultList();

    // Typing and erasing: every step is a real change of the query.
    const QStringList steps{u"d"_s, u"de"_s, u"dep"_s, u"depl"_s, u"dep"_s, u"de"_s, u"d"_s, QString(),
                            u"s"_s, u"se"_s, u"ser"_s, u"se"_s,  u"s"_s,   QString()};
    std::vector<double> times;
    qsizetype step = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        field->setText(steps[step++ % steps.size()]);
        list->doItemsLayout();
        list->viewport()->repaint();
        const qint64 ns = timer.nsecsElapsed();
        state.SetIterationTime(double(ns) / 1e9);
        times.push_back(double(ns) / 1e6);
        state.PauseTiming();
        QCoreApplication::processEvents(); // the view's own posted layout, outside the measure
        state.ResumeTiming();
    }
    std::sort(times.begin(), times.end());
    if (!times.empty())
        state.counters["median_ms"] = times[times.size() / 2];
    state.counters["results"] = double(vm.results().size());
}
BENCHMARK(keystroke)->Args({1, 0})->Args({1, 1})->Args({2, 0})->ArgNames({"accounts", "settings"})->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
