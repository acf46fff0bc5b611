// velkarin_test_krunnerquery: KRunner's own RunnerManager (KF6) over the D-Bus
// runners installed in share/krunner/dbusplugins, limited to one, as Plasma's
// KRunner and launcher menus drive it: one query session of several queries
// (one per "keystroke"), optionally a run of a match, then the session's end.
//
//   velkarin_test_krunnerquery RUNNER_ID QUERY... [--run MATCH_ID ACTION_ID]
//
// For each query, prints "query QUERY" then one line per match:
//   match ID<TAB>TEXT<TAB>SUBTEXT<TAB>RELEVANCE<TAB>ACTION,ACTION,...
// (ID as the runner sent it). ACTION_ID "-" runs the match itself (Return).
// Prints "ran" when RunnerManager took the run, and "torn down" at the end.
// Exits 2 when the runner is not found.
#include <KRunner/Action>
#include <KRunner/QueryMatch>
#include <KRunner/RunnerManager>

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

namespace {

void print(const QString &line)
{
    std::printf("%s\n", qUtf8Printable(line));
    std::fflush(stdout);
}

// Waits for the query's end, at most `ms`; false on time-out.
bool finished(KRunner::RunnerManager &manager, int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, [&loop] { loop.exit(1); });
    QObject::connect(&manager, &KRunner::RunnerManager::queryFinished, &loop, [&loop] { loop.exit(0); });
    return loop.exec() == 0;
}

// RunnerManager prefixes each match id with "RUNNER_" (DBusRunner undoes it when running).
QString remoteId(const KRunner::QueryMatch &match, const QString &runnerId)
{
    return match.id().mid(runnerId.size() + 1);
}

} // namespace

int main(int argc, char **argv)
{
    // Icons and actions are Gui types; no window is shown.
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: velkarin_test_krunnerquery RUNNER_ID QUERY... [--run MATCH_ID ACTION_ID]\n");
        return 64;
    }
    const QString runnerId = args.takeFirst();
    QString runMatch, runAction;
    if (const qsizetype at = args.indexOf(QStringLiteral("--run")); at >= 0 && at + 2 < args.size()) {
        runMatch = args.value(at + 1);
        runAction = args.value(at + 2);
        args = args.mid(0, at);
    }

    KRunner::RunnerManager manager;
    manager.setAllowedRunners({runnerId});
    if (!manager.runner(runnerId)) {
        std::fprintf(stderr, "krunnerquery: no runner %s in krunner/dbusplugins\n", qUtf8Printable(runnerId));
        return 2;
    }

    QList<KRunner::QueryMatch> last;
    for (const QString &query : std::as_const(args)) {
        manager.launchQuery(query);
        if (!finished(manager, 10000)) {
            std::fprintf(stderr, "krunnerquery: no answer to \"%s\" within 10 s\n", qUtf8Printable(query));
            return 1;
        }
        last = manager.matches();
        print(QStringLiteral("query ") + query);
        for (const KRunner::QueryMatch &match : std::as_const(last)) {
            QStringList actions;
            for (const KRunner::Action &action : match.actions())
                actions << action.id();
            print(QStringLiteral("match %1\t%2\t%3\t%4\t%5")
                      .arg(remoteId(match, runnerId), match.text(), match.subtext(), QString::number(match.relevance()),
                           actions.join(QLatin1Char(','))));
        }
    }

    if (!runMatch.isEmpty()) {
        for (const KRunner::QueryMatch &match : std::as_const(last)) {
            if (remoteId(match, runnerId) != runMatch)
                continue;
            KRunner::Action chosen;
            for (const KRunner::Action &action : match.actions())
                if (action.id() == runAction)
                    chosen = action;
            if (runAction != QLatin1String("-") && !chosen) {
                std::fprintf(stderr, "krunnerquery: the match offers no action %s\n", qUtf8Printable(runAction));
                return 1;
            }
            if (manager.run(match, chosen))
                print(QStringLiteral("ran"));
            break;
        }
    }

    // The session's end, as KRunner's window does when it closes: each runner
    // that matched is told (a D-Bus runner by Teardown, sent without waiting).
    manager.matchSessionComplete();
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();
    print(QStringLiteral("torn down"));
    return 0;
}
