#pragma once

#include <QLoggingCategory>

namespace velkarin {

// The saved catalogue: a save that failed, a file that cannot be used.
Q_DECLARE_LOGGING_CATEGORY(lcCache)

} // namespace velkarin
