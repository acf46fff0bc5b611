#include "github/Logging.h"

namespace velkarin {

Q_LOGGING_CATEGORY(lcGitHub, "velkarin.github", QtWarningMsg)

} // namespace velkarin
