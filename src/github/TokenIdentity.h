#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace velkarin {

enum class TokenKind {
    Unknown,
    Classic,     // "ghp_…", or a token GitHub answers with X-OAuth-Scopes
    FineGrained, // "github_pat_…"
    OAuth,       // "gho_…", as the GitHub CLI holds
};

// Whose token it is and what GitHub says of it, from GET /user.
struct TokenIdentity {
    QString login;
    TokenKind kind = TokenKind::Unknown;
    // When GitHub will stop taking the token; nothing for one that does not expire.
    std::optional<QDateTime> expiresAt = {};

    // By the token's prefix; a token without a known one is classic when
    // GitHub answered it with scopes (only classic tokens have them).
    static TokenKind kindOf(const QByteArray &token, bool answeredWithScopes);
    // The github-authentication-token-expiration header: "2026-12-24 10:00:00 UTC",
    // or with an offset ("+0100", "-05:00"). Nothing when it is not exactly that.
    static std::optional<QDateTime> expiryFrom(const QByteArray &header);
    // An expiry as the notes say it: "24 December 2026", in local time.
    static QString dateText(const QDateTime &at);

    friend bool operator==(const TokenIdentity &, const TokenIdentity &) = default;
};

} // namespace velkarin
