// What a sync costs on the wire and in CPU against the fake GitHub server
// with ETags: a first sync, a quiet one, and one after a single push, at
// 150 and 2,600 repositories. Uses (and then clears) the session keyring's token.
//   scripts/headless-session -- build/bench/app/measure_sync
#include "core/Cache.h"
#include "FakeGitHubServer.h"
#include "github/GitHubClient.h"
#include "github/Keychain.h"
#include "github/PageValidators.h"
#include "RunTask.h"
#include "StoredToken.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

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

bool measure(const char *what, const test::FakeGitHubServer &server)
{
    GitHubClient client(GitHubEndpoints(server.baseUrl(), u"https://github.com"_s));
    const double before = cpuMs();
    const auto outcome = test::runTask(client.sync());
    const double cpu = cpuMs() - before;
    if (!outcome.value) {
        qWarning("%s: the sync failed", what);
        return false;
    }
    const SyncTraffic &t = outcome.value->traffic;
    qInfo("%-34s %3d requests, %3d of them 304, %9lld body bytes, %7.1f ms CPU, %5lld items", what, t.requests,
          t.notModified, t.bodyBytes, cpu, qlonglong(outcome.value->items.size()));
    return true;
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
    static_cast<void>(Keychain::clear());
    return ok ? 0 : 1;
}
