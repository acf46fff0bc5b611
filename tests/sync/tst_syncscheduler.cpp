// When syncs start, on a clock the test moves by hand: one at a time, back-off
// after failures that pass, rate limits, token generations, and the timer's,
// the network's and the wake's refreshes.
#include "FakeClock.h"
#include "sync/SyncScheduler.h"

#include <QTest>

using namespace velkarin;
using namespace velkarin::test;
using namespace std::chrono_literals;

namespace {

using Outcome = SyncScheduler::Outcome;
using Kind = SyncScheduler::Outcome::Kind;

// A scheduler on a fake clock, and the syncs it asked for.
struct Scheduled {
    FakeClock clock;
    SyncScheduler scheduler{clock};
    QList<quint64> requested;

    explicit Scheduled(bool halfHourly = true)
    {
        QObject::connect(&scheduler, &SyncScheduler::syncRequested, &scheduler,
                         [this](quint64 generation) { requested.append(generation); });
        if (halfHourly)
            scheduler.start();
    }
    // The one sync under way ends.
    void finish(Outcome outcome) { scheduler.finished(requested.last(), outcome); }
    void finish(Kind kind) { finish(Outcome{kind, 0ms}); }
};

enum class Trigger { RefreshNow, Timer, NetworkBack, Wake };

void pull(SyncScheduler &scheduler, Trigger trigger)
{
    switch (trigger) {
    case Trigger::RefreshNow:
        scheduler.refresh();
        break;
    case Trigger::Timer:
        scheduler.refreshUnlessRunning();
        break;
    case Trigger::NetworkBack:
        scheduler.networkReturned();
        break;
    case Trigger::Wake:
        scheduler.resumed();
        break;
    }
}

} // namespace

Q_DECLARE_METATYPE(Trigger)
Q_DECLARE_METATYPE(Kind)

class TestSyncScheduler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void oneSyncAtATime_data()
    {
        QTest::addColumn<Trigger>("trigger");
        QTest::addColumn<int>("times");
        QTest::addColumn<Kind>("ending");
        QTest::addColumn<int>("syncs");
        QTest::newRow("Refresh now five times during a sync: one more follows")
            << Trigger::RefreshNow << 5 << Kind::Synced << 2;
        QTest::newRow("one more follows a failure too") << Trigger::RefreshNow << 1 << Kind::PassingFailure << 2;
        QTest::newRow("the timer during a sync adds none") << Trigger::Timer << 3 << Kind::Synced << 1;
        QTest::newRow("a refused token drops the one asked for") << Trigger::RefreshNow << 2 << Kind::Refused << 1;
    }
    void oneSyncAtATime()
    {
        QFETCH(Trigger, trigger);
        QFETCH(int, times);
        QFETCH(Kind, ending);
        QFETCH(int, syncs);
        Scheduled s;
        QCOMPARE(s.scheduler.refresh(), SyncScheduler::Asked::Started);
        for (int i = 0; i < times; ++i)
            pull(s.scheduler, trigger);
        QCOMPARE(s.requested.size(), 1);
        s.finish(ending);
        QCOMPARE(s.requested.size(), syncs);
        if (syncs > 1) {
            QVERIFY(s.scheduler.isSyncing());
            s.finish(Kind::Synced);
        }
        QCOMPARE(s.requested.size(), syncs);
        QVERIFY(!s.scheduler.isSyncing());
    }

    // Nothing before 80 % of the wait, a try by 120 %: the wait doubles with
    // each failure in a row and never passes the half-hourly refresh; a
    // success starts again from the first wait.
    void backOffDoublesUpToTheInterval()
    {
        Scheduled s(false);
        s.scheduler.setBackOff(60s);
        s.scheduler.refresh();
        const QList<std::chrono::milliseconds> waits{60s, 120s, 240s, 480s, 960s, 1800s, 1800s};
        for (const std::chrono::milliseconds wait : waits) {
            const qsizetype before = s.requested.size();
            s.finish(Kind::PassingFailure);
            QVERIFY(s.scheduler.isRetryPending());
            QVERIFY(s.scheduler.retryRemaining() <= SyncScheduler::refreshInterval);
            const auto earliest = wait * 4 / 5;
            const auto latest = std::min<std::chrono::milliseconds>(wait * 6 / 5, SyncScheduler::refreshInterval);
            s.clock.advance(earliest - 1ms);
            QCOMPARE(s.requested.size(), before);
            s.clock.advance(latest - earliest + 1ms);
            QCOMPARE(s.requested.size(), before + 1);
            QVERIFY(s.scheduler.isSyncing());
        }
        s.finish(Kind::Synced);
        QVERIFY(!s.scheduler.isRetryPending());
        s.scheduler.refresh();
        s.finish(Kind::PassingFailure);
        QVERIFY(s.scheduler.retryRemaining() <= 72s);
    }

    void lastingFailuresAreNotTriedAgainByThemselves_data()
    {
        QTest::addColumn<Kind>("ending");
        QTest::newRow("a failure that does not pass") << Kind::LastingFailure;
        QTest::newRow("a refused token") << Kind::Refused;
    }
    void lastingFailuresAreNotTriedAgainByThemselves()
    {
        QFETCH(Kind, ending);
        Scheduled s;
        s.scheduler.setCatalogueTime(s.clock.now());
        s.scheduler.refresh();
        s.finish(ending);
        QVERIFY(!s.scheduler.isRetryPending());
        s.clock.advance(SyncScheduler::refreshInterval - 1s);
        QCOMPARE(s.requested.size(), 1);
        s.scheduler.networkReturned();
        s.scheduler.resumed();
        QCOMPARE(s.requested.size(), 1);
        // The half-hourly refresh still tries: the user may have fixed it meanwhile.
        s.clock.advance(1s);
        QCOMPARE(s.requested.size(), 2);
    }

    // Nothing starts before the time GitHub named, whatever asks; then one
    // sync starts by itself. A second limit in a row waits twice as long.
    void rateLimitHoldsEverythingBack()
    {
        Scheduled s;
        s.scheduler.refresh();
        const QDateTime limitedAt = s.clock.now();
        s.finish(Outcome::rateLimited(3s));
        QCOMPARE(s.scheduler.limitedUntil(), limitedAt.addSecs(3));
        for (const Trigger trigger : {Trigger::RefreshNow, Trigger::Timer, Trigger::NetworkBack, Trigger::Wake})
            pull(s.scheduler, trigger);
        QCOMPARE(s.scheduler.refresh(), SyncScheduler::Asked::Held);
        s.clock.advance(3s);
        QCOMPARE(s.requested.size(), 1);
        s.clock.advance(SyncScheduler::limitMargin);
        QCOMPARE(s.requested.size(), 2);
        QVERIFY(!s.scheduler.limitedUntil().isValid());

        s.finish(Outcome::rateLimited(3s));
        QCOMPARE(s.scheduler.limitedUntil(), s.clock.now().addSecs(6));
        s.clock.advance(6s);
        QCOMPARE(s.requested.size(), 2);
        s.clock.advance(SyncScheduler::limitMargin);
        QCOMPARE(s.requested.size(), 3);
        s.finish(Kind::Synced);

        // Longer than the half-hourly refresh: the timer does not cut it short.
        s.scheduler.refresh();
        s.finish(Outcome::rateLimited(45min));
        s.clock.advance(45min);
        QCOMPARE(s.requested.size(), 4);
        s.clock.advance(SyncScheduler::limitMargin);
        QCOMPARE(s.requested.size(), 5);
    }

    // A new token: a sync at once beside the old token's, free of the old
    // token's waits; what the old one brings back counts for nothing.
    void aNewTokenIsAGenerationOfItsOwn()
    {
        Scheduled s;
        s.scheduler.refresh();
        const quint64 old = s.requested.last();
        s.scheduler.refresh(); // queued behind the old token's sync
        s.scheduler.newToken();
        QCOMPARE(s.requested.size(), 2);
        QVERIFY(s.requested.last() != old);
        QVERIFY(!s.scheduler.isCurrent(old));
        s.scheduler.finished(old, Outcome::rateLimited(1h));
        QVERIFY(!s.scheduler.limitedUntil().isValid());
        QVERIFY(s.scheduler.isSyncing());
        QCOMPARE(s.requested.size(), 2);

        s.finish(Outcome::rateLimited(1h));
        QCOMPARE(s.scheduler.refresh(), SyncScheduler::Asked::Held);
        s.scheduler.newToken();
        QCOMPARE(s.requested.size(), 3);
    }

    // From the start of a clear to its end no sync starts, whatever asks;
    // none that ran before is current. Cleared, nothing follows; not cleared
    // (the keyring stayed locked), what was asked for runs then.
    void aClearStartsNothing_data()
    {
        QTest::addColumn<Trigger>("trigger");
        QTest::addColumn<bool>("syncing");
        QTest::addColumn<bool>("cleared");
        QTest::addColumn<int>("syncsAfter");
        const QList<std::pair<const char *, Trigger>> triggers{{"Refresh now", Trigger::RefreshNow},
                                                               {"the timer", Trigger::Timer},
                                                               {"the network back", Trigger::NetworkBack},
                                                               {"a wake", Trigger::Wake}};
        for (const auto &[name, trigger] : triggers) {
            for (const bool syncing : {false, true}) {
                for (const bool cleared : {true, false}) {
                    QTest::addRow("%s during the clear%s, %s", name, syncing ? " of a syncing token" : "",
                                  cleared ? "cleared" : "not cleared")
                        << trigger << syncing << cleared << (cleared ? 0 : 1);
                }
            }
        }
    }
    void aClearStartsNothing()
    {
        QFETCH(Trigger, trigger);
        QFETCH(bool, syncing);
        QFETCH(bool, cleared);
        QFETCH(int, syncsAfter);
        Scheduled s;
        // A catalogue from long ago: the network and a wake would refresh it.
        s.scheduler.setCatalogueTime(s.clock.now().addDays(-1));
        quint64 before = 0;
        if (syncing) {
            s.scheduler.refresh();
            before = s.requested.last();
        }
        const qsizetype requests = s.requested.size();
        s.scheduler.beginClear();
        QVERIFY(!s.scheduler.isSyncing());
        pull(s.scheduler, trigger);
        s.clock.advance(SyncScheduler::refreshInterval); // the timer fires too
        if (syncing) {
            QVERIFY(!s.scheduler.isCurrent(before));
            s.scheduler.finished(before, Outcome{Kind::PassingFailure, 0ms});
            QVERIFY(!s.scheduler.isRetryPending());
        }
        QCOMPARE(s.requested.size(), requests);
        s.scheduler.endClear(cleared);
        QCOMPARE(s.requested.size(), requests + syncsAfter);
        if (syncsAfter)
            QVERIFY(s.scheduler.isCurrent(s.requested.last()) && s.requested.last() != before);
    }

    // A token saved while a clear is under way gets its sync when the clear ends.
    void aTokenSavedDuringAClearSyncsAfterIt()
    {
        Scheduled s;
        s.scheduler.beginClear();
        s.scheduler.newToken();
        QVERIFY(s.requested.isEmpty());
        s.scheduler.endClear(true);
        QCOMPARE(s.requested.size(), 1);
        QVERIFY(s.scheduler.isCurrent(s.requested.last()));
    }

    // After a wake the network's return still refreshes: while the wake's
    // sync runs it is not dropped, and after that sync failed it is not held
    // back by the back-off.
    void networkBackAfterAWake_data()
    {
        QTest::addColumn<bool>("backWhileSyncing");
        QTest::addColumn<Kind>("wakeSync");
        QTest::addColumn<int>("syncs");
        QTest::newRow("back after the wake's sync failed: a sync at once") << false << Kind::PassingFailure << 2;
        QTest::newRow("back while the wake's sync runs, which then fails: a sync at once")
            << true << Kind::PassingFailure << 2;
        QTest::newRow("back while the wake's sync runs, which then succeeds: nothing more")
            << true << Kind::Synced << 1;
        QTest::newRow("back after the wake's sync succeeded: nothing more") << false << Kind::Synced << 1;
    }
    void networkBackAfterAWake()
    {
        QFETCH(bool, backWhileSyncing);
        QFETCH(Kind, wakeSync);
        QFETCH(int, syncs);
        Scheduled s;
        s.scheduler.setBackOff(10min);
        s.scheduler.setCatalogueTime(s.clock.now().addSecs(-8 * 3600)); // asleep all night
        s.scheduler.resumed();
        QCOMPARE(s.requested.size(), 1);
        if (backWhileSyncing)
            s.scheduler.networkReturned();
        s.finish(wakeSync);
        if (!backWhileSyncing)
            s.scheduler.networkReturned();
        QCOMPARE(s.requested.size(), syncs);
        QCOMPARE(s.scheduler.isSyncing(), syncs > 1);
    }

    void networkBackOrAWakeRefreshOnlyWhatNeedsIt_data()
    {
        QTest::addColumn<Trigger>("trigger");
        QTest::addColumn<int>("catalogueAgeMinutes"); // -1: no catalogue
        QTest::addColumn<int>("syncs");
        for (const Trigger trigger : {Trigger::NetworkBack, Trigger::Wake}) {
            const char *name = trigger == Trigger::NetworkBack ? "network back" : "wake";
            QTest::addRow("%s, no catalogue: a sync", name) << trigger << -1 << 1;
            QTest::addRow("%s, catalogue of 30 min: a sync", name) << trigger << 30 << 1;
            QTest::addRow("%s, catalogue of 29 min: none", name) << trigger << 29 << 0;
        }
    }
    void networkBackOrAWakeRefreshOnlyWhatNeedsIt()
    {
        QFETCH(Trigger, trigger);
        QFETCH(int, catalogueAgeMinutes);
        QFETCH(int, syncs);
        Scheduled s;
        if (catalogueAgeMinutes >= 0)
            s.scheduler.setCatalogueTime(s.clock.now().addSecs(-60 * catalogueAgeMinutes));
        pull(s.scheduler, trigger);
        QCOMPARE(s.requested.size(), syncs);
    }

    // Every half hour, whether the last sync worked or not, skipped while one runs.
    void theTimerRefreshesEveryHalfHour()
    {
        Scheduled s;
        QVERIFY(s.scheduler.isIntervalRunning());
        QCOMPARE(s.scheduler.intervalRemaining(), SyncScheduler::refreshInterval);
        s.clock.advance(SyncScheduler::refreshInterval - 1ms);
        QVERIFY(s.requested.isEmpty());
        s.clock.advance(1ms);
        QCOMPARE(s.requested.size(), 1);
        s.clock.advance(SyncScheduler::refreshInterval); // still running: skipped
        QCOMPARE(s.requested.size(), 1);
        s.finish(Kind::LastingFailure);
        s.clock.advance(SyncScheduler::refreshInterval);
        QCOMPARE(s.requested.size(), 2);
        QVERIFY(s.scheduler.isIntervalRunning());
    }
};

QTEST_GUILESS_MAIN(TestSyncScheduler)
#include "tst_syncscheduler.moc"
