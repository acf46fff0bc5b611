/*
 * Defines the cache log category, which by default emits warnings and above.
 */
#include "core/Logging.h"

namespace velkarin {

Q_LOGGING_CATEGORY(lcCache, "velkarin.cache", QtWarningMsg)

} // namespace velkarin
