#pragma once

#include "github/SecretBytes.h"

#include <QString>

#include <chrono>

// GitHub tokens in the Secret Service (GNOME Keyring, KWallet, KeePassXC...):
// one item per account, in the default collection, with the attributes
// service = the app id and account = the account's slot. The first github.com
// account's slot is "github-token" (legacySlot), the one item earlier
// versions kept; other accounts' slots look like "github-token:a2b4c6".
// A slot matches its own item only, never another slot's.
// Stateless; every call asks the service again.
//
// Every exchange with the service is bounded by waitLimit, so a hung bus or
// keyring cannot hold a caller for long, and every call may come from any
// thread. The one unbounded wait is the desktop's unlock prompt (Unlock::Ask):
// it waits for the user, so make such calls from a worker thread.
namespace velkarin::Keychain {

inline constexpr std::chrono::milliseconds waitLimit{5000};

inline constexpr char legacySlot[] = "github-token";

// Whether a call may ask the desktop to unlock a locked keyring. Asking shows
// the desktop's own unlock prompt (once per call) and waits for the user.
// Meant for a sync that needs the token and for the user's own Save and Clear.
enum class Unlock { DontAsk, Ask };

// What reading the token found.
enum class Lookup {
    Found,       // the token is in `secret`
    Absent,      // no token stored, or its bytes are not UTF-8
    Locked,      // a token is stored but the keyring stayed locked
    Unreachable, // no Secret Service answered within waitLimit
};

struct Token
{
    Lookup lookup = Lookup::Unreachable;
    SecretBytes secret; // UTF-8, exactly as stored (not trimmed; "" is a present token)

    // `secret` as text; a leading byte order mark is part of the text.
    QString text() const;
};

[[nodiscard]] Token read(Unlock unlock, const QString &slot = QString::fromLatin1(legacySlot));

// Whether a token item exists, locked or not, without reading the token.
enum class Presence {
    Present,
    Absent,  // also when no Secret Service is on the bus: there is nowhere a token could be
    Unknown, // the service did not answer within waitLimit
};
[[nodiscard]] Presence presence(const QString &slot = QString::fromLatin1(legacySlot));

// What storing the token did.
enum class StoreOutcome {
    Stored,
    NoService,    // no Secret Service on the session bus
    NoCollection, // no default collection, or it could not be opened
    Locked,       // the default collection is locked and was not unlocked
    Refused,      // the service would not write the item
    TimedOut,     // no answer within waitLimit
};

// Replaces the slot's token in one step: the old one stays until the new one
// is written, so a failed write never leaves the user without a token.
// `label` is what keyring managers show; empty: "Velkarin GitHub token".
[[nodiscard]] StoreOutcome set(const QString &token, Unlock unlock = Unlock::DontAsk,
                               const QString &slot = QString::fromLatin1(legacySlot), const QString &label = {});

enum class ClearOutcome {
    Cleared,     // no token item is left (also when there was none)
    Locked,      // the keyring stayed locked: the token is still stored
    Unreachable, // no Secret Service answered, or it refused: the token may still be stored
};

[[nodiscard]] ClearOutcome clear(Unlock unlock = Unlock::DontAsk,
                                 const QString &slot = QString::fromLatin1(legacySlot));

} // namespace velkarin::Keychain
