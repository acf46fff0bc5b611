// What a sync costs on the wire and in CPU against the fake GitHub server
// with ETags: a first sync, a quiet one, and one after a single push, at
// 150 and 2,600 repositories; then with 1,000 starred repositories wanted, a
// quiet sync and one after a new star or an unstar; then, for the starred
// pages' order, how many of 10 pages stay unchanged (304) after such a change
// when listed newest or oldest star first. Uses (and then clears) the session
// keyring's token.
//   scripts/headless-session -- build/bench/app/measure_sync
#include "core/Cache.h"
#include "FakeGitHubServer.h"
#include "github/GitHubClient.h"
#include "github/Keychain.h"
#include "github/PageValidators.h"
#include "RunTask.h"
#include "StoredToken.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <functional>

#include <sys/resource.h>

using namespace velkarin;
using namespace Qt::StringLiterals;

namespace {

double cpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

bool measure(const char *what, const test::FakeGitHubServer &server, const SyncTarget &target = SyncTarget::legacy())
{
    GitHubClient client(GitHubEndpoints(server.baseUrl(), u"https://github.com"_s));
    const double before = cpuMs();
    const auto outcome = test::runTask(client.sync(target));
    const double cpu = cpuMs() - before;
    if (!outcome.value) {
        qWarning("%s: the sync failed", what);
        return false;
    }
    const SyncTraffic &t = outcome.value->traffic;
    qInfo("%-34s %3d requests, %3d of them 304, %9lld body bytes, %7.1f ms CPU, %5lld items", what, t.requests,
          t.notModified, t.bodyBytes, cpu,
          qlonglong(outcome.value->items.size() + outcome.value->starred.value_or(Items()).size()));
    return true;
}

// One GET of the starred page, conditional when `etag` is given: its status and ETag.
std::pair<int, QByteArray> getStarred(QNetworkAccessManager &network, const test::FakeGitHubServer &server,
                                      const QString &direction, int page, const QByteArray &etag = {})
{
    const QString path = u"/user/starred?per_page=100&page=%1&sort=created&direction=%2"_s.arg(page).arg(direction);
    QNetworkRequest request(QUrl(server.baseUrl() + path));
    if (!etag.isEmpty())
        request.setRawHeader("If-None-Match", etag);
    QNetworkReply *reply = network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const std::pair<int, QByteArray> answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                                            reply->rawHeader("ETag")};
    reply->deleteLater();
    return answer;
}

// Of the 10 full pages of 1,000 stars listed in `direction`, how many answer
// 304 to their old ETag after `change`.
int unchangedPages(test::FakeGitHubServer &server, const QString &direction,
                   const std::function<bool()> &change)
{
    QNetworkAccessManager network;
    if (!server.setStars(1000))
        return -1;
    QList<QByteArray> etags;
    for (int page = 1; page <= 10; ++page)
        etags << getStarred(network, server, direction, page).second;
    if (!change())
        return -1;
    int unchanged = 0;
    for (int page = 1; page <= 10; ++page)
        unchanged += getStarred(network, server, direction, page, etags[page - 1]).first == 304;
    return unchanged;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    if (!test::storeToken(u"ghp_measure-sync"_s)) {
        qWarning("no keyring: run inside scripts/headless-session");
        return 1;
    }
    bool ok = true;
    for (const int repos : {150, 2600}) {
        QTemporaryDir dir;
        const QString push = dir.filePath(u"push"_s);
        QFile::remove(Cache::filePath());
        PageValidators::remove();
        test::FakeGitHubServer server({u"--orgs"_s, u"3"_s, u"--repos"_s, QString::number(repos), u"--etags"_s,
                                       u"--gzip"_s, u"--until"_s, push, u"--pushed-later"_s, u"120"_s});
        if (!server.isRunning())
            return 1;
        const QByteArray label = QByteArray::number(repos) + " repos, ";
        ok &= measure(label + "first sync", server);
        ok &= measure(label + "nothing changed", server);
        QFile(push).open(QIODevice::WriteOnly);
        ok &= measure(label + "one repository pushed", server);
        ok &= measure(label + "nothing changed since", server);
    }

    {
        QFile::remove(Cache::filePath());
        PageValidators::remove();
        SyncTarget target = SyncTarget::legacy();
        target.starredCachePath = Cache::starredFilePath(u"default"_s);
        target.starredValidatorsPath = PageValidators::starredFilePath(u"default"_s);
        test::FakeGitHubServer server({u"--orgs"_s, u"3"_s, u"--repos"_s, u"150"_s, u"--stars"_s, u"1000"_s,
                                       u"--etags"_s, u"--gzip"_s});
        if (!server.isRunning())
            return 1;
        ok &= measure("150 repos, 1000 stars, first sync", server, target);
        ok &= measure("150 repos, 1000 stars, quiet", server, target);
        ok &= server.star(1000) && measure("150 repos, 1000 stars, 1 new star", server, target);
        ok &= measure("150 repos, 1001 stars, quiet", server, target);
        ok &= server.unstar(500) && measure("150 repos, 1000 stars, 1 unstarred", server, target);

        // The starred pages' order: GitHub's default lists the newest star first.
        for (const QString &direction : {u"desc"_s, u"asc"_s}) {
            const int starred = unchangedPages(server, direction, [&server] { return server.star(1000); });
            const int unstarred = unchangedPages(server, direction, [&server] { return server.unstar(500); });
            qInfo("starred order direction=%-4s: after a new star %2d of 10 pages 304, after an unstar in the "
                  "middle %2d of 10",
                  qPrintable(direction), starred, unstarred);
            ok &= starred >= 0 && unstarred >= 0;
        }
    }
    static_cast<void>(Keychain::clear());
    return ok ? 0 : 1;
}
