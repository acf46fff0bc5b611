#include "github/SsoHeader.h"

#include <algorithm>

namespace velkarin::SsoHeader {

std::optional<QList<qint64>> partialResults(const QByteArray &value)
{
    const QList<QByteArray> parts = value.split(';');
    if (parts.first().trimmed().toLower() != "partial-results")
        return std::nullopt;
    QList<qint64> ids;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts.at(i).trimmed();
        const qsizetype equals = part.indexOf('=');
        if (equals < 0 || part.first(equals).trimmed().toLower() != "organizations")
            continue;
        // Repeated headers reach us joined by commas, so a comma list covers both.
        for (const QByteArray &field : part.sliced(equals + 1).split(',')) {
            const QByteArray digits = field.trimmed();
            if (digits.isEmpty() || digits.size() > 18
                || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            const qint64 id = digits.toLongLong();
            if (id > 0 && !ids.contains(id))
                ids.append(id);
            if (ids.size() == maxIds)
                return ids;
        }
    }
    return ids;
}

} // namespace velkarin::SsoHeader
