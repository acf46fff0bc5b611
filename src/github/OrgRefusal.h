#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace velkarin {

// An organisation that refused the token one page (a 403 GitHub gives for the
// organisation's policy, not for the whole token), and the one step that lets it in.
struct OrgRefusal {
    enum class Kind {
        ClassicForbidden,  // the organisation takes no classic tokens: make a fine-grained one
        PendingApproval,   // a fine-grained token its owners have not approved yet
        MissingPermission, // the token lacks a permission the page needs; see `permission`
        SingleSignOn,      // SAML single sign-on is not authorised for the token
    };
    Kind kind = Kind::ClassicForbidden;
    // The organisation's login; empty when GitHub did not name it.
    QString org = {};
    // MissingPermission: what GitHub asked for, as "Metadata: read".
    QString permission = {};
    // The page where the user takes that step, on the account's web host.
    QUrl fix = {};

    // The refusal a 403 answer states, from its body's message and its
    // X-GitHub-SSO and X-Accepted-GitHub-Permissions headers; nothing for any
    // other answer. `webBase` is the account's web base the fix links go to.
    static std::optional<OrgRefusal> from(int httpStatus, const QByteArray &body, const QByteArray &ssoHeader,
                                          const QByteArray &acceptedPermissions, const QString &webBase);

    friend bool operator==(const OrgRefusal &, const OrgRefusal &) = default;
};

} // namespace velkarin
