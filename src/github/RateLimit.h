#pragma once

#include <QByteArray>
#include <QDateTime>

#include <chrono>
#include <optional>

class QNetworkReply;

namespace velkarin {

// GitHub's rate limits, read from a refused answer: how long nothing may be
// sent. GitHub asks clients to wait until x-ratelimit-reset or retry-after,
// and at least a minute when a limit is hit without either.
namespace RateLimit {

struct Headers {
    QByteArray retryAfter; // "retry-after"
    QByteArray remaining; // "x-ratelimit-remaining"
    QByteArray reset; // "x-ratelimit-reset": seconds since the epoch
};

// The least wait when a limit names no time.
inline constexpr std::chrono::seconds minimumWait{60};
// The primary limit's window: no header may silence us for longer.
inline constexpr std::chrono::seconds longestWait{3600};

// How long to send nothing after an answer with this status, headers and body;
// nothing when it is not a rate limit (a plain 403, say).
std::optional<std::chrono::seconds> wait(int httpStatus, const Headers &headers, const QByteArray &body,
                                         const QDateTime &now);

Headers headersOf(const QNetworkReply &reply);

} // namespace RateLimit

} // namespace velkarin
