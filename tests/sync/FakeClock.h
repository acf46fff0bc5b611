#pragma once

#include "sync/Clock.h"

#include <QDateTime>
#include <QList>
#include <QPointer>

#include <chrono>

namespace velkarin::test {

// A clock that moves only when the test says so. Its timers fire inside
// advance(), in the order they fall due, each with now() at its due time.
class FakeClock : public Clock
{
public:
    explicit FakeClock(QDateTime start = QDateTime::currentDateTimeUtc());
    ~FakeClock() override;

    QDateTime now() const override { return m_now; }
    std::unique_ptr<ClockTimer> createTimer() override;

    // Moves time on by `by`, firing every timer that falls due on the way
    // (also those started by a timer that fired).
    void advance(std::chrono::milliseconds by);

private:
    class Timer;
    QDateTime m_now;
    QList<QPointer<Timer>> m_timers;
};

} // namespace velkarin::test
