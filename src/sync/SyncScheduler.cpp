#include "sync/SyncScheduler.h"

#include <QRandomGenerator>

#include <algorithm>
#include <utility>

namespace velkarin {

namespace {

// `first`, doubled for each time after the first, never past the refresh interval.
std::chrono::milliseconds doubled(std::chrono::milliseconds first, int times)
{
    const std::chrono::milliseconds cap = SyncScheduler::refreshInterval;
    std::chrono::milliseconds wait = first;
    for (int i = 1; i < times && wait < cap; ++i)
        wait *= 2;
    return std::min(wait, cap);
}

std::chrono::milliseconds until(const QDateTime &from, const QDateTime &to)
{
    return std::chrono::milliseconds(from.msecsTo(to));
}

} // namespace

SyncScheduler::SyncScheduler(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_intervalTimer(clock.createTimer())
    , m_retryTimer(clock.createTimer())
{
    connect(m_intervalTimer.get(), &ClockTimer::timeout, this, [this] {
        m_intervalTimer->start(refreshInterval);
        refreshUnlessRunning();
    });
    connect(m_retryTimer.get(), &ClockTimer::timeout, this, &SyncScheduler::refreshUnlessRunning);
}

SyncScheduler::~SyncScheduler() = default;

void SyncScheduler::start()
{
    m_intervalTimer->start(refreshInterval);
}

SyncScheduler::Asked SyncScheduler::refresh()
{
    if (m_clearing) {
        m_askedDuringClear = true;
        return Asked::Queued;
    }
    if (m_running) {
        m_queued = true;
        return Asked::Queued;
    }
    if (isLimited())
        return Asked::Held;
    begin();
    return Asked::Started;
}

void SyncScheduler::refreshUnlessRunning()
{
    if (m_clearing)
        m_askedDuringClear = true;
    else if (!m_running)
        refresh();
}

void SyncScheduler::networkReturned()
{
    catchUp();
}

void SyncScheduler::resumed()
{
    catchUp();
}

void SyncScheduler::catchUp()
{
    if (m_clearing) {
        m_askedDuringClear = true;
        return;
    }
    // Started while the network was down, it may yet fail for that: then the
    // back-off must not keep the catalogue from the network that is back.
    if (m_running) {
        m_catchUp = true;
        return;
    }
    if (isStale() || m_lastFailurePasses)
        refresh();
}

void SyncScheduler::begin()
{
    m_running = true;
    m_queued = false;
    m_catchUp = false;
    m_retryTimer->stop();
    Q_EMIT syncRequested(m_generation);
}

void SyncScheduler::forgetWaits()
{
    m_retryTimer->stop();
    m_passingFailures = 0;
    m_rateLimits = 0;
    m_limitedUntil = {};
    m_lastFailurePasses = false;
}

void SyncScheduler::newToken()
{
    ++m_generation;
    // The old token's sync, if any, stops before its next request; the new one does not wait for it.
    m_running = false;
    m_queued = false;
    m_catchUp = false;
    forgetWaits();
    if (m_clearing) {
        m_tokenDuringClear = true;
        m_askedDuringClear = true;
        return;
    }
    begin();
}

void SyncScheduler::beginClear()
{
    if (m_clearing)
        return;
    m_clearing = true;
    // Nothing a sync under way brings back may count: it may hold the token being cleared.
    ++m_generation;
    m_askedDuringClear = m_running || m_queued;
    m_tokenDuringClear = false;
    m_running = false;
    m_queued = false;
    m_catchUp = false;
}

void SyncScheduler::endClear(bool cleared)
{
    if (!m_clearing)
        return;
    m_clearing = false;
    const bool asked = m_askedDuringClear;
    m_askedDuringClear = false;
    const bool newToken = m_tokenDuringClear;
    m_tokenDuringClear = false;
    if (cleared) {
        m_catalogueTime.reset();
        if (!newToken) {
            // Nothing is left to sync with: the next one only says so.
            forgetWaits();
            return;
        }
    }
    if (asked)
        refresh();
}

void SyncScheduler::finished(quint64 generation, Outcome outcome)
{
    if (generation != m_generation || !m_running)
        return;
    m_running = false;
    const bool catchUp = std::exchange(m_catchUp, false);
    switch (outcome.kind) {
    case Outcome::Kind::Synced:
        forgetWaits();
        m_catalogueTime = m_clock.now();
        break;
    case Outcome::Kind::PassingFailure:
        m_lastFailurePasses = true;
        ++m_passingFailures;
        if (catchUp)
            m_queued = true;
        else
            m_retryTimer->start(backOffWait(m_passingFailures));
        break;
    case Outcome::Kind::LastingFailure:
        m_lastFailurePasses = false;
        break;
    case Outcome::Kind::Refused:
        // The same token would be refused again.
        m_lastFailurePasses = false;
        m_queued = false;
        break;
    case Outcome::Kind::RateLimited: {
        m_lastFailurePasses = false;
        // Not a moment before the time GitHub named; repeated limits without one wait longer each time.
        const std::chrono::milliseconds wait = std::max(outcome.wait, doubled(outcome.wait, ++m_rateLimits));
        m_limitedUntil = m_clock.now().addMSecs(wait.count());
        m_retryTimer->start(wait + limitMargin);
        break;
    }
    }
    if (m_queued) {
        m_queued = false;
        refresh();
    }
}

std::chrono::milliseconds SyncScheduler::backOffWait(int failures) const
{
    // A little jitter, so many clients that failed together do not come back together.
    const std::chrono::milliseconds wait = doubled(m_backOff, failures);
    const qint64 spread = wait.count() / 5;
    const std::chrono::milliseconds jittered(wait.count() - spread
                                             + qint64(QRandomGenerator::global()->bounded(2 * spread + 1)));
    return std::min(jittered, refreshInterval);
}

bool SyncScheduler::isLimited() const
{
    return m_limitedUntil.isValid() && m_clock.now() < m_limitedUntil;
}

bool SyncScheduler::isStale() const
{
    return !m_catalogueTime || until(*m_catalogueTime, m_clock.now()) >= refreshInterval;
}

QDateTime SyncScheduler::limitedUntil() const
{
    return isLimited() ? m_limitedUntil : QDateTime();
}

} // namespace velkarin
