#pragma once

#include "sync/Clock.h"
#include "sync/ClockTimer.h"

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

namespace velkarin {

// Decides when the catalogue is synced; the owner runs each sync and reports
// how it ended. One sync at a time per token: asked for while one runs, one
// more follows it. After a failure that may pass it tries again by itself,
// waiting longer after each one in a row; while GitHub's rate limit holds,
// nothing starts. Every half hour, and when the network or the machine comes
// back, an old or failed catalogue is refreshed.
//
// Each token the user saves or clears is a new generation: a sync started
// under an older one is no longer current, its outcome counts for nothing,
// and the waits the old token earned do not hold back the new one. From the
// start of a clear to its end no sync starts at all.
//
// Knows nothing of GitHub, the keyring or what the user sees. GUI thread.
class SyncScheduler : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds refreshInterval{std::chrono::minutes(30)};
    // The first wait after a failure that may pass; it doubles with each further one, up to refreshInterval.
    static constexpr std::chrono::milliseconds defaultBackOff{std::chrono::minutes(1)};
    // Past the end GitHub named for a rate limit: its reset time is in whole seconds.
    static constexpr std::chrono::milliseconds limitMargin{std::chrono::seconds(1)};

    // How a sync ended, as far as trying again goes.
    struct Outcome {
        enum class Kind {
            Synced,
            PassingFailure, // offline, a time-out, a 5xx: tried again after a back-off
            LastingFailure, // waiting does not help (no token, a 404): the next timer or trigger tries
            Refused,        // the token was refused: only a new token is worth a sync
            RateLimited,    // GitHub asked that nothing be sent for `wait`
        };
        Kind kind = Kind::Synced;
        std::chrono::milliseconds wait{0};

        static Outcome rateLimited(std::chrono::milliseconds wait) { return {Kind::RateLimited, wait}; }
    };

    // What an asked-for refresh did.
    enum class Asked {
        Started,
        Queued, // it follows the sync under way (or the clear under way)
        Held,   // a rate limit holds it back
    };

    explicit SyncScheduler(Clock &clock, QObject *parent = nullptr);
    ~SyncScheduler() override;

    void setBackOff(std::chrono::milliseconds first) { m_backOff = first; }
    // Starts the half-hourly refresh.
    void start();

    // "Refresh now" and the like: a sync now, or one more after the one under way.
    Asked refresh();
    // The timer's refresh: none while one runs.
    void refreshUnlessRunning();
    // The network is back, or the machine woke: an old catalogue, or one
    // whose last sync failed in a way that passes, is refreshed at once. A
    // sync under way may have started before the network was up: if it fails
    // in a way that passes, the next one starts at once.
    void networkReturned();
    void resumed();

    // When the catalogue in hand was fetched (from the cache at launch); nothing when there is none.
    void setCatalogueTime(std::optional<QDateTime> time) { m_catalogueTime = std::move(time); }

    // The token generation: a sync is current while its generation is this one.
    quint64 generation() const { return m_generation; }
    bool isCurrent(quint64 generation) const { return generation == m_generation; }
    // A new token was saved: a new generation, free of the old one's waits, and a sync for it.
    void newToken();
    // The token is being cleared: from now until endClear() no sync starts,
    // and none that started before is current any more.
    void beginClear();
    // The clear ended; `cleared` says whether the token is gone. If it is not,
    // what was asked for meanwhile, or stopped by the clear, runs now.
    void endClear(bool cleared);
    bool isClearing() const { return m_clearing; }

    // A sync asked for by syncRequested() ended. Outcomes of a generation
    // that is no longer current are ignored.
    void finished(quint64 generation, Outcome outcome);

    // A sync for the current token is under way.
    bool isSyncing() const { return m_running; }
    bool isFollowUpQueued() const { return m_queued; }
    // A try after a failure that may pass, or when a rate limit ends.
    bool isRetryPending() const { return m_retryTimer->isActive(); }
    std::chrono::milliseconds retryRemaining() const { return m_retryTimer->remaining(); }
    bool isIntervalRunning() const { return m_intervalTimer->isActive(); }
    std::chrono::milliseconds intervalRemaining() const { return m_intervalTimer->remaining(); }
    // Until when a rate limit holds syncs back; invalid when none does.
    QDateTime limitedUntil() const;

Q_SIGNALS:
    // Start a sync for this generation, then report it to finished().
    void syncRequested(quint64 generation);

private:
    void begin();
    void catchUp();
    bool isLimited() const;
    bool isStale() const;
    // The wait before the next try after `failures` passing failures in a row.
    std::chrono::milliseconds backOffWait(int failures) const;
    // Forgets the waits a token earned.
    void forgetWaits();

    Clock &m_clock;
    std::unique_ptr<ClockTimer> m_intervalTimer;
    std::unique_ptr<ClockTimer> m_retryTimer;
    std::chrono::milliseconds m_backOff = defaultBackOff;
    // Failures in a row that may pass, and rate limits in a row: each doubles the wait.
    int m_passingFailures = 0;
    int m_rateLimits = 0;
    quint64 m_generation = 0;
    // A sync for m_generation is under way.
    bool m_running = false;
    // Asked for while it ran: one more follows it.
    bool m_queued = false;
    // The network or the machine came back while it ran.
    bool m_catchUp = false;
    bool m_lastFailurePasses = false;
    bool m_clearing = false;
    // During a clear: a sync was asked for, or one under way was stopped by it.
    bool m_askedDuringClear = false;
    // During a clear: a new token was saved.
    bool m_tokenDuringClear = false;
    QDateTime m_limitedUntil;
    std::optional<QDateTime> m_catalogueTime;
};

} // namespace velkarin
