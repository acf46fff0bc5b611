#include "github/RateLimit.h"

#include <QNetworkReply>

#include <algorithm>

namespace velkarin::RateLimit {

namespace {

// A whole number of seconds, digits only; anything else is no number.
std::optional<qint64> seconds(const QByteArray &text)
{
    const QByteArray trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 12
        || !std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return trimmed.toLongLong();
}

std::chrono::seconds bounded(qint64 wait)
{
    return std::chrono::seconds(std::clamp<qint64>(wait, 1, longestWait.count()));
}

} // namespace

std::optional<std::chrono::seconds> wait(int httpStatus, const Headers &headers, const QByteArray &body,
                                         const QDateTime &now)
{
    if (httpStatus != 403 && httpStatus != 429)
        return std::nullopt;
    if (const auto after = seconds(headers.retryAfter))
        return bounded(*after);
    if (headers.remaining.trimmed() == "0") {
        if (const auto reset = seconds(headers.reset)) {
            // A reset already past (our clock ahead of GitHub's) still waits a minute.
            const qint64 left = *reset - now.toSecsSinceEpoch();
            return left > 0 ? bounded(left + 1) : minimumWait;
        }
        return minimumWait;
    }
    // The secondary limits: a 429, or a 403 that says so in its message.
    if (httpStatus == 429 || body.toLower().contains("secondary rate limit"))
        return minimumWait;
    return std::nullopt;
}

Headers headersOf(const QNetworkReply &reply)
{
    return Headers{reply.rawHeader("retry-after"), reply.rawHeader("x-ratelimit-remaining"),
                   reply.rawHeader("x-ratelimit-reset")};
}

} // namespace velkarin::RateLimit
