#pragma once

#include <QLoggingCategory>

namespace velkarin {

// Syncing with GitHub: one line per failed refresh, in our own words.
Q_DECLARE_LOGGING_CATEGORY(lcGitHub)

} // namespace velkarin
