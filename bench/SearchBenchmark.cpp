// Per-keystroke cost of the search over a maximum catalogue (100 organisations,
// 2,500 repositories), next to the lower bound of one substring scan per item,
// and the cost of loading that catalogue from the cache at start.
#include "core/Cache.h"
#include "core/FoldedText.h"
#include "core/Kind.h"
#include "core/RecentItems.h"
#include "core/Search.h"
#include "core/ShownCatalogue.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <benchmark/benchmark.h>
#include <memory>
#include <random>
#include <string_view>

using namespace velkarin;
using namespace Qt::StringLiterals;

namespace {

const QStringList words = {
    u"api"_s, u"web"_s, u"Server"_s, u"client"_s, u"tools"_s, u"infra"_s, u"Kube"_s, u"operator"_s,
    u"docs"_s, u"site"_s, u"config"_s, u"data"_s, u"pipeline"_s, u"ML"_s, u"auth"_s, u"gateway"_s,
    u"sdk"_s, u"cli"_s, u"plugin"_s, u"core"_s, u"ui"_s, u"dashboard"_s, u"metrics"_s, u"logger"_s,
    u"terraform"_s, u"ansible"_s, u"helm"_s, u"charts"_s, u"rust"_s, u"go"_s, u"py"_s, u"js"_s,
    u"react"_s, u"vue"_s, u"legacy"_s, u"v2"_s, u"experimental"_s, u"sandbox"_s, u"monorepo"_s,
    u"dotfiles"_s, u"scripts"_s, u"bot"_s, u"worker"_s, u"queue"_s, u"cache"_s, u"store"_s};
// A few real-world non-ASCII names, in the mixed catalogue only.
const QStringList nonAsciiWords = {u"Zürich"_s, u"café"_s, u"naïve"_s, u"Straße"_s};

QString name(std::mt19937 &rng, int parts, bool ascii)
{
    QStringList out;
    for (int i = 0; i < parts; ++i) {
        if (!ascii && rng() % 40 == 0)
            out << nonAsciiWords[int(rng() % nonAsciiWords.size())];
        else
            out << words[int(rng() % words.size())];
    }
    if (rng() % 4 == 0)
        out << QString::number(rng() % 100);
    return out.join(rng() % 5 == 0 ? u'_' : u'-');
}

// 100 organisations then 2,500 repositories with GitHub-like names.
Items maxCatalogue(bool ascii)
{
    std::mt19937 rng(42);
    Items items;
    QStringList owners;
    for (int i = 0; i < 100; ++i) {
        const QString login = name(rng, 1 + int(rng() % 2), ascii) + (i % 3 ? u"-org"_s : u"HQ"_s);
        owners << login;
        const QString url = u"https://github.com/"_s + login;
        items << Item(url, Kind::Org, login, u"Organization"_s, url, false, std::nullopt);
    }
    owners << u"octo-dev"_s << u"Jane-Doe"_s;
    if (!ascii)
        owners << u"jörg"_s;
    for (int i = 0; i < 2500; ++i) {
        const QString owner = owners[int(rng() % owners.size())];
        const QString repo = name(rng, 1 + int(rng() % 3), ascii);
        const QString url = u"https://github.com/%1/%2"_s.arg(owner, repo);
        items << Item(url, Kind::Repo, repo, owner, url, rng() % 3 == 0,
                      u"2025-0%1-1%2T10:20:30Z"_s.arg(1 + rng() % 9).arg(rng() % 9));
    }
    return items;
}

// range(1): 0 = ASCII names only, 1 = with a few non-ASCII names.
const Items &catalogue(int64_t mixed = 0)
{
    static const Items ascii = maxCatalogue(true);
    static const Items withNonAscii = maxCatalogue(false);
    return mixed ? withNonAscii : ascii;
}

void perItem(benchmark::State &state, size_t items)
{
    state.counters["per_item"] = benchmark::Counter(
        double(items), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

const std::vector<const char *> queries = {
    "a",                       // one letter: nearly every item matches
    "e",                       // one letter
    "api",                     // short, matches much
    "kube-op",                 // matches some
    "dashbrd",                 // subsequence only
    "zzqx",                    // nothing
    "terraform-helm-charts",   // long, matches little
    "this-query-matches-nothing-at-all", // long, nothing
};

void Filter(benchmark::State &state)
{
    const Items &items = catalogue(state.range(1));
    const QString query = QString::fromUtf8(queries[size_t(state.range(0))]);
    state.SetLabel(queries[size_t(state.range(0))]);
    size_t results = 0;
    for (auto _ : state) {
        Items r = Search::filter(items, query);
        results = size_t(r.size());
        benchmark::DoNotOptimize(r);
    }
    state.counters["results"] = double(results);
    perItem(state, size_t(items.size()));
}

// 500 items opened over the last 90 days, as the recent list holds at most.
const RecentItems &fullRecentList(const Items &items, const QDateTime &now)
{
    static const RecentItems recent = [&] {
        RecentItems list;
        for (int i = 0; i < 500; ++i)
            list.record(items.at((i * 5) % items.size()).url(), now.addSecs(-3600LL * 4 * (500 - i)));
        return list;
    }();
    return recent;
}

// Filter under "Recently opened first" with 500 recent entries: the same
// queries over the same catalogue, recently opened items first in each tier.
void FilterRecentFirst(benchmark::State &state)
{
    const Items &items = catalogue(state.range(1));
    const QDateTime now(QDate(2026, 12, 18), QTime(12, 0), QTimeZone::utc());
    Preferences preferences;
    preferences.recentFirst = true;
    const ShownCatalogue shown(items, preferences, &fullRecentList(items, now), now);
    const QString query = QString::fromUtf8(queries[size_t(state.range(0))]);
    state.SetLabel(queries[size_t(state.range(0))]);
    size_t results = 0;
    for (auto _ : state) {
        ShownCatalogue::Results r = shown.filter(query);
        results = size_t(r.items.size());
        benchmark::DoNotOptimize(r);
    }
    state.counters["results"] = double(results);
    perItem(state, size_t(items.size()));
}

// Building the shown catalogue (once per change and per panel show, not per
// keystroke): hidden marks and 500 entries' frecency over 2,600 items.
void ShownBuild(benchmark::State &state)
{
    const Items &items = catalogue(0);
    const QDateTime now(QDate(2026, 12, 18), QTime(12, 0), QTimeZone::utc());
    Preferences preferences;
    preferences.recentFirst = true;
    preferences.hideArchived = true;
    for (auto _ : state) {
        ShownCatalogue shown(items, preferences, &fullRecentList(items, now), now);
        benchmark::DoNotOptimize(shown);
    }
}

// Lower bound: a single substring search per item over its folded qualified text.
void Baseline(benchmark::State &state)
{
    const Items &items = catalogue(state.range(1));
    const std::string q = queries[size_t(state.range(0))];
    state.SetLabel(q);
    for (auto _ : state) {
        size_t hits = 0;
        for (const Item &item : items) {
            const FoldedText &f = item.foldedQualified();
            const std::string_view text = f.ascii ? std::string_view(f.bytes) : std::string_view();
            hits += text.find(q) != std::string_view::npos;
        }
        benchmark::DoNotOptimize(hits);
    }
    perItem(state, size_t(items.size()));
}

// The mixed catalogue saved as the cache, in a folder of its own while the result lives.
std::unique_ptr<QTemporaryDir> savedCatalogue()
{
    auto dir = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CACHE_HOME", dir->path().toUtf8());
    if (Cache::save(catalogue(1)) != Cache::SaveOutcome::Saved)
        std::abort(); // save() said why
    return dir;
}

void CacheLoad(benchmark::State &state)
{
    const auto dir = savedCatalogue();
    size_t loaded = 0;
    for (auto _ : state) {
        Items items = Cache::load();
        loaded = size_t(items.size());
        benchmark::DoNotOptimize(items);
    }
    state.counters["items"] = double(loaded);
#ifdef __GLIBC__
    // What the loaded catalogue keeps on the heap.
    const size_t before = mallinfo2().uordblks;
    Items kept = Cache::load();
    state.counters["heap_kB"] = double(mallinfo2().uordblks - before) / 1024;
#endif
}

// The same load through QJsonDocument and its value tree: the reason the
// cache has a reader of its own.
void CacheLoadWithJsonDocument(benchmark::State &state)
{
    const auto dir = savedCatalogue();
    size_t loaded = 0;
    for (auto _ : state) {
        QFile file(Cache::filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot open the cache");
            break;
        }
        const QJsonArray array = QJsonDocument::fromJson(file.readAll()).array();
        Items items;
        items.reserve(array.size());
        for (const QJsonValue &value : array) {
            const QJsonObject o = value.toObject();
            const QJsonValue pushed = o.value("pushedAt"_L1);
            items.append(Item(o.value("id"_L1).toString(), *kindFromRaw(o.value("kind"_L1).toString()),
                              o.value("title"_L1).toString(), o.value("subtitle"_L1).toString(),
                              o.value("url"_L1).toString(), o.value("isPrivate"_L1).toBool(),
                              pushed.isString() ? std::optional(pushed.toString()) : std::nullopt));
        }
        loaded = size_t(items.size());
        benchmark::DoNotOptimize(items);
    }
    state.counters["items"] = double(loaded);
}

} // namespace

BENCHMARK(Filter)->ArgsProduct({benchmark::CreateDenseRange(0, int(queries.size()) - 1, 1), {0, 1}})
    ->ArgNames({"query", "mixed"})->Unit(benchmark::kMicrosecond);
BENCHMARK(FilterRecentFirst)->ArgsProduct({benchmark::CreateDenseRange(0, int(queries.size()) - 1, 1), {0, 1}})
    ->ArgNames({"query", "mixed"})->Unit(benchmark::kMicrosecond);
BENCHMARK(ShownBuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(Baseline)->ArgsProduct({benchmark::CreateDenseRange(0, int(queries.size()) - 1, 1), {0, 1}})
    ->ArgNames({"query", "mixed"})->Unit(benchmark::kMicrosecond);
BENCHMARK(CacheLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(CacheLoadWithJsonDocument)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
