#pragma once

#include "sync/ClockTimer.h"

#include <QDateTime>

#include <memory>

namespace velkarin {

// Where the sync scheduler gets the time and its waits from: the system's
// in the application, a hand-driven one in tests.
class Clock
{
public:
    virtual ~Clock();

    // Wall time, UTC: rate limits end at a time GitHub names.
    virtual QDateTime now() const = 0;
    // A new, stopped timer on this clock.
    virtual std::unique_ptr<ClockTimer> createTimer() = 0;
};

} // namespace velkarin
