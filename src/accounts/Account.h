#pragma once

#include "github/GitHubEndpoints.h"

#include <QString>

namespace velkarin {

// One signed-in GitHub account: where it lives and who it is. Its token is in
// the keyring under keyringSlot(); nothing secret is held here.
struct Account {
    // How the token came: pasted by the user, or taken from the GitHub CLI's sign-in.
    enum class Source { Pasted, GitHubCli };

    // Stable for the account's life; names its keyring item and its files.
    // "default" is the account an earlier single-account version kept.
    QString id;
    QString apiBase;
    QString webBase;
    // From GET /user; empty until the first sync or check.
    QString login;
    Source source = Source::Pasted;
    // The organisation a fine-grained token was made for, when the user said
    // (a second token under the same login); empty otherwise.
    QString owner;

    static constexpr char defaultId[] = "default";

    GitHubEndpoints endpoints() const { return GitHubEndpoints(apiBase, webBase); }
    // "github.com", "ghe.example.com/dev", "acme.ghe.com", "127.0.0.1:8080".
    QString hostLabel() const;
    // The host as the GitHub CLI names it: the web host, with its port when not the scheme's.
    QString cliHost() const;
    // The value of the keyring item's `account` attribute.
    QString keyringSlot() const;
    // The token pages on this account's host.
    QUrl classicTokenPage() const;
    QUrl fineGrainedTokenPage() const;
    QUrl tokenSettingsPage() const;

    friend bool operator==(const Account &, const Account &) = default;
};

} // namespace velkarin
