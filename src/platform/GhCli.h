#pragma once

#include "github/SecretBytes.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace velkarin::GhCli {

// The GitHub CLI (`gh`) as a source of a sign-in the user already made there.
// We only ask gh through its commands, so its own rules (its config folder,
// GH_TOKEN, its keyring entry) stay in force; we never read its files.
//
// `host` is the web host as gh names it ("github.com", "ghe.example.com",
// "acme.ghe.com", optionally with ":port"). Anything else is refused before gh
// is started, so that outside input never steers gh's command line.
// gh missing, signed out, stuck (stopped after a few seconds) or answering
// something odd all give nothing.

// Whether `gh` is on PATH.
bool isInstalled();

// The login gh has signed in as on `host`.
QCoro::Task<std::optional<QString>> login(QString host);

// The token gh holds for `host`; never logged.
QCoro::Task<std::optional<SecretBytes>> token(QString host);

} // namespace velkarin::GhCli
