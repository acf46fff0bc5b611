#pragma once

#include "sync/Clock.h"

namespace velkarin {

// The system's time, and waits on Qt's timers (which, like the monotonic
// clock under them, do not count time asleep).
class SystemClock : public Clock
{
public:
    QDateTime now() const override;
    std::unique_ptr<ClockTimer> createTimer() override;
};

} // namespace velkarin
