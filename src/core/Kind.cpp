/*
 * Converts kinds to their raw texts and back; unrecognised text yields nothing rather than a
 * default kind.
 */
#include "core/Kind.h"

namespace velkarin {

QString kindToRaw(Kind kind)
{
    return kind == Kind::Repo ? QStringLiteral("repo") : QStringLiteral("org");
}

std::optional<Kind> kindFromRaw(QStringView raw)
{
    if (raw == u"repo")
        return Kind::Repo;
    if (raw == u"org")
        return Kind::Org;
    return std::nullopt;
}

} // namespace velkarin
