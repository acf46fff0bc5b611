// Decoding cost of a full sync: 26 pages of 100 repositories each, every
// record as large as GitHub sends it (about 5 KB), turned into catalogue items.
#include "core/Item.h"
#include "github/GHRepo.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

using namespace Qt::StringLiterals;
using namespace velkarin;

namespace {

// Made-up data feeds both benchmarks: repo() and owner() build JSON records, bodies() serialises
// them into pages once, and decodePage() turns a page into items inside the timed loops. One
// benchmark repeats the first page, the other goes through the whole list and also tracks the
// slowest page. Records depend only on a running index, 0 to 2,599, so two runs decode the same
// content.
constexpr int pages = 26;
constexpr int perPage = 100;

QJsonObject owner(const QString &login, int id)
{
    const QString u = u"https://api.github.com/users/"_s + login;
    return QJsonObject{
        {u"login"_s, login}, {u"id"_s, id}, {u"node_id"_s, u"MDQ6VXNlcjE%1"_s.arg(id)},
        {u"avatar_url"_s, u"https://avatars.githubusercontent.com/u/%1?v=4"_s.arg(id)}, {u"gravatar_id"_s, u""_s},
        {u"url"_s, u}, {u"html_url"_s, u"https://github.com/"_s + login}, {u"followers_url"_s, u + u"/followers"_s},
        {u"following_url"_s, u + u"/following{/other_user}"_s}, {u"gists_url"_s, u + u"/gists{/gist_id}"_s},
        {u"starred_url"_s, u + u"/starred{/owner}{/repo}"_s}, {u"subscriptions_url"_s, u + u"/subscriptions"_s},
        {u"organizations_url"_s, u + u"/orgs"_s}, {u"repos_url"_s, u + u"/repos"_s},
        {u"events_url"_s, u + u"/events{/privacy}"_s}, {u"received_events_url"_s, u + u"/received_events"_s},
        {u"type"_s, u"User"_s}, {u"site_admin"_s, false},
    };
}

// Fields vary by remainders of i, so the mix needs no random generator. For i = 5, 5 % 3 is 2 and
// the owner is org-5; 5 % 4 is 1, so it is private; 5 % 7 is 5, so it is no fork; and its push
// hour is 05.
QJsonObject repo(int i)
{
    const QString login = i % 3 == 2 ? u"org-%1"_s.arg(i % 40) : u"octocat"_s;
    // Padding to four digits keeps the names equally long: 7 gives repo-0007, the last index
    // repo-2599.
    const QString name = u"repo-%1"_s.arg(i, 4, 10, QChar(u'0'));
    const QString full = login + u'/' + name;
    const QString a = u"https://api.github.com/repos/"_s + full;
    const QStringList templated{u"forks"_s, u"keys{/key_id}"_s, u"collaborators{/collaborator}"_s, u"teams"_s,
                                u"hooks"_s, u"issues/events{/number}"_s, u"events"_s, u"assignees{/user}"_s,
                                u"branches{/branch}"_s, u"tags"_s, u"git/blobs{/sha}"_s, u"git/tags{/sha}"_s,
                                u"git/refs{/sha}"_s, u"git/trees{/sha}"_s, u"statuses/{sha}"_s, u"languages"_s,
                                u"stargazers"_s, u"contributors"_s, u"subscribers"_s, u"subscription"_s,
                                u"commits{/sha}"_s, u"git/commits{/sha}"_s, u"comments{/number}"_s,
                                u"issues/comments{/number}"_s, u"contents/{+path}"_s, u"compare/{base}...{head}"_s,
                                u"merges"_s, u"{archive_format}{/ref}"_s, u"downloads"_s, u"issues{/number}"_s,
                                u"pulls{/number}"_s, u"milestones{/number}"_s,
                                u"notifications{?since,all,participating}"_s, u"labels{/name}"_s,
                                u"releases{/id}"_s, u"deployments"_s};
    // decodePage() uses five values of a record: link, name, owner login, private flag and push
    // time. The rest give it realistic bulk. "private" and "visibility" test the same remainder
    // and must stay in step.
    QJsonObject r{
        {u"id"_s, 100000 + i}, {u"node_id"_s, u"R_kgDOH%1"_s.arg(100000 + i)}, {u"name"_s, name},
        {u"full_name"_s, full}, {u"private"_s, i % 4 == 1}, {u"owner"_s, owner(login, 1000 + i % 40)},
        {u"html_url"_s, u"https://github.com/"_s + full},
        {u"description"_s, u"Repository number %1: tools, notes and experiments"_s.arg(i)},
        {u"fork"_s, i % 7 == 3}, {u"url"_s, a},
        {u"created_at"_s, u"2023-04-28T12:00:00Z"_s}, {u"updated_at"_s, u"2024-06-01T11:30:00Z"_s},
        {u"pushed_at"_s, u"2024-06-01T%1:00:00Z"_s.arg(i % 24, 2, 10, QChar(u'0'))},
        {u"git_url"_s, u"git://github.com/"_s + full + u".git"_s},
        {u"ssh_url"_s, u"git@github.com:"_s + full + u".git"_s},
        {u"clone_url"_s, u"https://github.com/"_s + full + u".git"_s},
        {u"svn_url"_s, u"https://github.com/"_s + full}, {u"homepage"_s, QJsonValue::Null},
        {u"size"_s, 1024 + i}, {u"stargazers_count"_s, i % 50}, {u"watchers_count"_s, i % 50},
        {u"language"_s, u"C++"_s}, {u"has_issues"_s, true}, {u"has_projects"_s, true},
        {u"has_downloads"_s, true}, {u"has_wiki"_s, i % 2 == 0}, {u"has_pages"_s, false},
        {u"has_discussions"_s, false}, {u"forks_count"_s, i % 5}, {u"mirror_url"_s, QJsonValue::Null},
        {u"archived"_s, false}, {u"disabled"_s, false}, {u"open_issues_count"_s, i % 9},
        {u"license"_s, QJsonObject{{u"key"_s, u"mit"_s}, {u"name"_s, u"MIT License"_s}, {u"spdx_id"_s, u"MIT"_s},
                                   {u"url"_s, u"https://api.github.com/licenses/mit"_s},
                                   {u"node_id"_s, u"MDc6TGljZW5zZTEz"_s}}},
        {u"allow_forking"_s, true}, {u"is_template"_s, false}, {u"web_commit_signoff_required"_s, false},
        {u"topics"_s, QJsonArray{u"cli"_s, u"tools"_s, u"qt"_s}},
        {u"visibility"_s, i % 4 == 1 ? u"private"_s : u"public"_s}, {u"forks"_s, i % 5},
        {u"open_issues"_s, i % 9}, {u"watchers"_s, i % 50}, {u"default_branch"_s, u"main"_s},
        {u"permissions"_s, QJsonObject{{u"admin"_s, true}, {u"maintain"_s, true}, {u"push"_s, true},
                                       {u"triage"_s, true}, {u"pull"_s, true}}},
    };
    // The key is the path before the first brace, with slashes turned into underscores.
    // issues/events{/number} gives issues_events_url; statuses/{sha} first gives statuses_, then
    // loses the trailing underscore and ends as statuses_url.
    for (const QString &t : templated) {
        QString key = t.section(u'{', 0, 0).replace(u'/', u'_');
        if (key.endsWith(u'_'))
            key.chop(1);
        // {archive_format}{/ref} starts with a brace, so nothing is left of it; without this case
        // its key would be just _url.
        key = key.isEmpty() ? u"archive_url"_s : key + u"_url"_s;
        r.insert(key, a + u'/' + t);
    }
    return r;
}

// The static local is filled on the first call and then shared, however often the library reruns a
// benchmark. Callers fetch it before their timed loop, so building the pages isn't measured.
const QList<QByteArray> &bodies()
{
    static const QList<QByteArray> pageBodies = [] {
        QList<QByteArray> result;
        for (int p = 0; p < pages; ++p) {
            QJsonArray array;
            // Page 3 starts at 3 * 100, so its record 7 is repo(307) and no index occurs twice.
            for (int i = 0; i < perPage; ++i)
                array.append(repo(p * perPage + i));
            // Compact writes no indentation or line breaks, which would inflate the byte counts.
            result.append(QJsonDocument(array).toJson(QJsonDocument::Compact));
        }
        return result;
    }();
    return pageBodies;
}

// What the client does with one page: decode it and map it to items.
Items decodePage(const QByteArray &body)
{
    const QList<GHRepo> repos = GHRepo::decodeArray(body);
    Items items;
    items.reserve(repos.size());
    // html_url goes in twice, first as the item's id and later as its link.
    for (const GHRepo &r : repos)
        items.append(Item(r.html_url, Kind::Repo, r.name, r.owner.login, r.html_url, r.private_, r.pushed_at));
    return items;
}

// Counts the CPU time of the calling thread alone, so time spent waiting doesn't show. Only the
// difference of two readings from the same thread is useful.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void BM_DecodeOnePage(benchmark::State &state)
{
    const QByteArray &body = bodies().front();
    for (auto _ : state)
        benchmark::DoNotOptimize(decodePage(body));
    state.counters["page_KB"] = double(body.size()) / 1024;
    state.counters["record_bytes"] = double(body.size()) / perPage;
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_DecodeOnePage)->Unit(benchmark::kMillisecond);

void BM_DecodeWholeSync(benchmark::State &state)
{
    const QList<QByteArray> &all = bodies();
    qint64 bytes = 0;
    for (const QByteArray &b : all)
        bytes += b.size();
    // Declared outside the timed loop, so it holds the maximum over the pages of all iterations,
    // not just the last. Each interval covers the append as well as the decoding.
    double worstPageMs = 0;
    for (auto _ : state) {
        Items catalogue;
        for (const QByteArray &body : all) {
            const double start = threadCpuMs();
            catalogue.append(decodePage(body));
            worstPageMs = std::max(worstPageMs, threadCpuMs() - start);
        }
        benchmark::DoNotOptimize(catalogue);
    }
    state.counters["pages"] = pages;
    state.counters["items"] = pages * perPage;
    state.counters["total_MB"] = double(bytes) / (1024 * 1024);
    state.counters["worst_page_cpu_ms"] = worstPageMs;
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_DecodeWholeSync)->Unit(benchmark::kMillisecond);

} // namespace

// Expands to main(), so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
