#pragma once

#include <QDateTime>

#include <chrono>
#include <exception>
#include <optional>

namespace velkarin {

// A failure the GitHub client detects itself. Thrown by value; transport and
// decoding failures have their own types and are never wrapped in this one.
class GHError : public std::exception
{
public:
    enum class Case {
        Status, // an HTTP status outside 200-299 other than 401; see httpStatus()
        NoToken, // no token in the store; nothing was sent
        Unauthorized, // HTTP 401
        Network, // no request URL could be formed, or the answer was not HTTP
        KeyringLocked, // a token is stored, but the keyring stayed locked; nothing was sent
        KeyringUnreachable, // no keyring answered; nothing was sent
        RateLimited, // 403 or 429 for a rate limit; see wait()
        Abandoned, // the caller no longer wanted the sync; no further request was sent
    };

    static GHError status(int httpStatus);
    static GHError noToken();
    static GHError unauthorized();
    // A 401 for a token whose expiry date, `at`, has passed.
    static GHError expired(QDateTime at);
    static GHError network();
    static GHError keyringLocked();
    static GHError keyringUnreachable();
    static GHError rateLimited(int httpStatus, std::chrono::seconds wait);
    static GHError abandoned();

    Case errorCase() const noexcept { return m_case; }
    // The code received for Case::Status and Case::RateLimited; 0 for the other cases.
    int httpStatus() const noexcept { return m_httpStatus; }
    // For Case::RateLimited: how long GitHub asked us to send nothing.
    std::chrono::seconds wait() const noexcept { return m_wait; }
    // For Case::Unauthorized: when the token expired, if that is why it was refused.
    const std::optional<QDateTime> &expiredAt() const noexcept { return m_expiredAt; }

    const char *what() const noexcept override;

private:
    GHError(Case c, int httpStatus, std::chrono::seconds wait = {})
        : m_case(c), m_httpStatus(httpStatus), m_wait(wait)
    {
    }

    Case m_case;
    int m_httpStatus;
    std::chrono::seconds m_wait;
    std::optional<QDateTime> m_expiredAt;
};

} // namespace velkarin
