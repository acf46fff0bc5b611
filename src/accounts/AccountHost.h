#pragma once

#include "github/GitHubEndpoints.h"

#include <QString>

#include <optional>

namespace velkarin {

// Where a new account lives, from what the user typed: its API and web bases,
// or the sentence that says why it is refused.
namespace AccountHost {

enum class Kind {
    GitHubCom,        // github.com itself; nothing is typed
    EnterpriseServer, // https://HOST[/PATH], API at …/api/v3
    DataResidency,    // SUBDOMAIN.ghe.com, API at https://api.SUBDOMAIN.ghe.com
};

struct Parsed {
    std::optional<GitHubEndpoints> endpoints;
    // One plain sentence when refused; empty when accepted.
    QString refusal;
};

Parsed parse(Kind kind, const QString &typed);

} // namespace AccountHost

} // namespace velkarin
