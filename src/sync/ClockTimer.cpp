/*
 * Gives the abstract timer its destructor; each clock supplies the rest.
 */
#include "sync/ClockTimer.h"

namespace velkarin {

ClockTimer::~ClockTimer() = default;

} // namespace velkarin
