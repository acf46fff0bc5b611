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

inline constexpr char noKeyring[] = "no working Secret Service: run the tests under scripts/headless-session";

} // namespace velkarin::test
