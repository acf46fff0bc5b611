/*
 * Runs the sync waits on Qt: each timer handed out owns a single-shot QTimer and passes its
 * timeout on, and the time is read in UTC.
 */
#include "sync/SystemClock.h"

#include <QTimer>

namespace velkarin {

namespace {

class QtClockTimer : public ClockTimer
{
public:
    QtClockTimer()
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &ClockTimer::timeout);
    }
    // A wait already past becomes zero, since QTimer takes no negative interval.
    void start(std::chrono::milliseconds wait) override { m_timer.start(std::max(wait, std::chrono::milliseconds(0))); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }
    std::chrono::milliseconds remaining() const override
    {
        // An inactive QTimer reports -1 where ClockTimer promises zero.
        return m_timer.isActive() ? m_timer.remainingTimeAsDuration() : std::chrono::milliseconds(0);
    }

private:
    QTimer m_timer;
};

} // namespace

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

std::unique_ptr<ClockTimer> SystemClock::createTimer()
{
    return std::make_unique<QtClockTimer>();
}

} // namespace velkarin
