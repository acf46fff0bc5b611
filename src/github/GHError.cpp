#include "github/GHError.h"

namespace velkarin {

GHError GHError::status(int httpStatus)
{
    return GHError(Case::Status, httpStatus);
}

GHError GHError::noToken()
{
    return GHError(Case::NoToken, 0);
}

GHError GHError::unauthorized()
{
    return GHError(Case::Unauthorized, 0);
}

GHError GHError::expired(QDateTime at)
{
    GHError error(Case::Unauthorized, 0);
    error.m_expiredAt = std::move(at);
    return error;
}

GHError GHError::network()
{
    return GHError(Case::Network, 0);
}

GHError GHError::keyringLocked()
{
    return GHError(Case::KeyringLocked, 0);
}

GHError GHError::keyringUnreachable()
{
    return GHError(Case::KeyringUnreachable, 0);
}

GHError GHError::rateLimited(int httpStatus, std::chrono::seconds wait)
{
    return GHError(Case::RateLimited, httpStatus, wait);
}

GHError GHError::abandoned()
{
    return GHError(Case::Abandoned, 0);
}

const char *GHError::what() const noexcept
{
    switch (m_case) {
    case Case::Status: return "GitHub answered with an unexpected HTTP status";
    case Case::NoToken: return "no GitHub token stored";
    case Case::Unauthorized: return "GitHub rejected the token (HTTP 401)";
    case Case::Network: return "no usable HTTP exchange with GitHub";
    case Case::KeyringLocked: return "the keyring is locked";
    case Case::KeyringUnreachable: return "no keyring answered";
    case Case::RateLimited: return "GitHub's rate limit was reached";
    case Case::Abandoned: return "the sync was no longer wanted";
    }
    return "GitHub error";
}

} // namespace velkarin
