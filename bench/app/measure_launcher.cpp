// One launcher query over the session bus against the real binary, with a
// 2,600-item catalogue in its cache: what GNOME Shell waits for when the user
// types in the Activities overview. Run under scripts/headless-session:
//   scripts/headless-session -- build/bench/app/measure_launcher build/src/app/velkarin
// Prints the median and the 90th percentile per query; no pass/fail.
#include "core/Cache.h"
#include "github/Keychain.h"
#include "MeasureCatalogue.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace velkarin;
using namespace Qt::StringLiterals;

namespace {

// Fills a temporary cache and the keyring, starts the given binary, polls it until it returns
// results, then times 300 calls for each query. Polling and timing both use this helper, which
// blocks until a reply, an error or a 5-second timeout. Failures come back as a message of another
// type, so callers check type() before reading the arguments.
QDBusMessage initialResultSet(const QStringList &terms)
{
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.velkarin.Velkarin"_s, u"/org/velkarin/Velkarin/Search"_s,
                                                       u"org.gnome.Shell.SearchProvider2"_s,
                                                       u"GetInitialResultSet"_s);
    call.setArguments({terms});
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: measure_launcher PATH/TO/velkarin\n", stderr);
        return 2;
    }
    QTemporaryDir cache;
    // Has to be set before save() and before the environment is copied for the child, so that both
    // processes get the same cache folder.
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    if (Cache::save(bench::measureCatalogue()) != Cache::SaveOutcome::Saved)
        return 1; // save() said why
    if (Keychain::set(u"measure-token"_s) != Keychain::StoreOutcome::Stored) {
        std::fputs("no working Secret Service: run under scripts/headless-session\n", stderr);
        return 1;
    }

    QProcess velkarin;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An API that refuses connections: the launch's refresh fails at once and the cache stays.
    env.insert(u"VELKARIN_GITHUB_API_URL"_s, u"http://127.0.0.1:9"_s);
    env.insert(u"VELKARIN_HOTKEY_BACKEND"_s, u"none"_s);
    velkarin.setProcessEnvironment(env);
    velkarin.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // start() doesn't wait for the program to run; a wrong path shows up only as ready() staying
    // false.
    velkarin.start(QString::fromLocal8Bit(argv[1]), {});
    // An empty result also counts as not ready. org-1 is in the saved catalogue.
    const auto ready = [] {
        const QDBusMessage reply = initialResultSet({u"org-1"_s});
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().value(0).toStringList().isEmpty();
    };
    for (int i = 0; i < 100 && !ready(); ++i)
        QThread::msleep(100);
    // The loop sleeps at most 100 times 100 ms, 10 s in all, plus the time of the calls. It
    // doesn't tell why it ended, so the question is asked once more.
    if (!ready()) {
        std::fputs("the instance never answered\n", stderr);
        return 1;
    }

    for (const QStringList &terms : {QStringList{u"s"_s}, QStringList{u"service-12"_s}, QStringList{u"org-5/srv"_s},
                                     QStringList{u"service-2499-api"_s}, QStringList{u"zzz"_s}}) {
        std::vector<double> ms;
        qsizetype results = 0;
        for (int round = 0; round < 300; ++round) {
            QElapsedTimer timer;
            timer.start();
            const QDBusMessage reply = initialResultSet(terms);
            // Taken before the reply is examined, so unpacking the list isn't timed.
            ms.push_back(timer.nsecsElapsed() / 1e6);
            if (reply.type() != QDBusMessage::ReplyMessage) {
                std::fprintf(stderr, "%s\n", qPrintable(reply.errorMessage()));
                return 1;
            }
            results = reply.arguments().value(0).toStringList().size();
        }
        // The picks below need sorted values: of 300, index 150 serves as the median and index 270
        // as the 90th percentile.
        std::sort(ms.begin(), ms.end());
        std::printf("GetInitialResultSet %-20s 2,600 items, %2lld results: median %.3f ms, p90 %.3f ms\n",
                    qPrintable(u'"' + terms.join(u' ') + u'"'), static_cast<long long>(results), ms[ms.size() / 2],
                    ms[ms.size() * 9 / 10]);
    }
    velkarin.terminate();
    // Gives the child up to 5 s to end before the token is removed from the keyring.
    velkarin.waitForFinished(5000);
    static_cast<void>(Keychain::clear());
    return 0;
}
