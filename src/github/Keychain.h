#pragma once

#include <QString>

#include <chrono>
#include <optional>

// The GitHub token in the Secret Service (GNOME Keyring, KWallet, KeePassXC...):
// one item with the attributes service = the app id and account = "github-token",
// in the default collection. Stateless; every call asks the service again.
//
// Every call is bounded by waitLimit, so a hung bus or keyring cannot freeze
// the caller, and every call may come from any thread. Failures are silent:
// get() reads any failure as "no token"; set() says why it failed; clear() reports nothing.
namespace velkarin::Keychain {

inline constexpr std::chrono::milliseconds waitLimit{5000};

// The stored token exactly as stored (not trimmed; "" is a present token), or
// absent when there is none, the service is unreachable or locked, or the
// stored bytes are not UTF-8.
std::optional<QString> get();

// Whether an unlocked token item exists, without reading the token: cheaper
// than get(), for the places that only need to know. (A stored value that is
// not UTF-8 counts as present here and as absent for get().)
bool has();

// Why a token could not be stored.
enum class StoreFailure {
    NoService,    // no Secret Service on the session bus
    NoCollection, // no default collection, or it could not be opened
    Refused,      // the service would not write the item (locked, or the user declined)
    TimedOut,     // no answer within waitLimit
};

// Replaces the stored token in one step: the old one stays until the new one
// is written, so a failed write never leaves the user without a token.
// Nothing on success.
std::optional<StoreFailure> set(const QString &token);

// Deletes the stored token; nothing stored is not an error.
void clear();

} // namespace velkarin::Keychain
