#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace velkarin::SsoHeader {

// The organisations GitHub left out of a list because the token is not
// authorised for their SAML single sign-on. GitHub says so on list answers as
//   X-GitHub-SSO: partial-results; organizations=21955855,20582480
// Nothing when the value is absent or says anything else ("required; url=…"
// comes with a 403 for one organisation: OrgRefusal). The ids are those that
// are whole positive numbers, without repeats, at most maxIds of them; the list
// may be empty when GitHub named none.
std::optional<QList<qint64>> partialResults(const QByteArray &value);

inline constexpr qsizetype maxIds = 100;

} // namespace velkarin::SsoHeader
