#include "sync/Clock.h"

namespace velkarin {

Clock::~Clock() = default;

} // namespace velkarin
