/*
 * Simulated time for timers: each timer computes its due time from the shared m_now, and advance()
 * steps m_now from one due time to the next, firing as it goes. The caller owns the timers and the
 * clock keeps only guarded pointers to them. Each timer holds a reference to the clock, so the
 * clock must outlive its use.
 */
#include "FakeClock.h"

#include <algorithm>

namespace velkarin::test {

class FakeClock::Timer : public ClockTimer
{
public:
    explicit Timer(FakeClock &clock) : m_clock(clock) {}
    void start(std::chrono::milliseconds wait) override
    {
        m_due = m_clock.m_now.addMSecs(std::max<qint64>(wait.count(), 0));
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    std::chrono::milliseconds remaining() const override
    {
        return m_active ? std::chrono::milliseconds(std::max<qint64>(m_clock.m_now.msecsTo(m_due), 0))
                        : std::chrono::milliseconds(0);
    }
    const QDateTime &due() const { return m_due; }
    void fire()
    {
        // Cleared before the signal, so that a slot may call start() again and the timer stays
        // active.
        m_active = false;
        Q_EMIT timeout();
    }

private:
    FakeClock &m_clock;
    QDateTime m_due;
    bool m_active = false;
};

FakeClock::FakeClock(QDateTime start) : m_now(std::move(start)) {}

FakeClock::~FakeClock() = default;

std::unique_ptr<ClockTimer> FakeClock::createTimer()
{
    auto timer = std::make_unique<Timer>(*this);
    m_timers.append(QPointer<Timer>(timer.get()));
    return timer;
}

void FakeClock::advance(std::chrono::milliseconds by)
{
    const QDateTime end = m_now.addMSecs(by.count());
    for (;;) {
        // Every pass looks afresh, since a slot may have destroyed, stopped or started timers.
        m_timers.removeIf([](const QPointer<Timer> &timer) { return timer.isNull(); });
        Timer *next = nullptr;
        for (const QPointer<Timer> &timer : std::as_const(m_timers)) {
            // The strict comparison lets the timer created first win a tie.
            if (timer->isActive() && timer->due() <= end && (!next || timer->due() < next->due()))
                next = timer;
        }
        if (!next)
            break;
        m_now = std::max(m_now, next->due());
        next->fire();
    }
    m_now = end;
}

} // namespace velkarin::test
