#pragma once

#include <QString>

namespace velkarin {

// A count said in words, "1 result" or "2 results": the singular form for
// exactly one, the plural otherwise, each through translation in `context`
// with %n standing for the count.
QString counted(const char *context, const char *one, const char *many, qint64 n);

} // namespace velkarin
