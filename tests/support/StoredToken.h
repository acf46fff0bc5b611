#pragma once

#include "github/Keychain.h"

#include <QString>

#include <optional>

namespace velkarin::test {

// The token in the keyring as text, when the keyring gives it without being
// unlocked; nothing when it is absent, locked or silent.
inline std::optional<QString> storedToken()
{
    const Keychain::Token token = Keychain::read(Keychain::Unlock::DontAsk);
    if (token.lookup != Keychain::Lookup::Found)
        return std::nullopt;
    return token.text();
}

// Stores `token` and reads it back: whether the session's keyring works.
// Tests that need one start with this.
inline bool storeToken(const QString &token)
{
    return Keychain::set(token) == Keychain::StoreOutcome::Stored && storedToken() == token;
}

// A read as the probe programs print it, never with the token: "present
// <length>", "absent", "locked" or "unreachable".
inline QString describe(const Keychain::Token &token)
{
    switch (token.lookup) {
    case Keychain::Lookup::Found: return QStringLiteral("present %1").arg(token.text().size());
    case Keychain::Lookup::Absent: return QStringLiteral("absent");
    case Keychain::Lookup::Locked: return QStringLiteral("locked");
    case Keychain::Lookup::Unreachable: break;
    }
    return QStringLiteral("unreachable");
}

inline constexpr char noKeyring[] = "no working Secret Service: run the tests under scripts/headless-session";

} // namespace velkarin::test
