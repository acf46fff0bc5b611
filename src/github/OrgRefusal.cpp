#include "github/OrgRefusal.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace velkarin {

namespace {

// GitHub's logins: letters, digits and single hyphens, at most 39 characters.
bool isLogin(const QString &text)
{
    static const QRegularExpression login(u"^[A-Za-z0-9](?:[A-Za-z0-9-]{0,38})$"_s);
    return login.match(text).hasMatch();
}

// The organisation a message names the way GitHub does: `acme` or 'acme'.
QString orgNamedIn(const QString &message)
{
    static const QRegularExpression named(u"[`']([^`']{1,39})[`']"_s);
    const QString org = named.match(message).captured(1);
    return isLogin(org) ? org : QString();
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const auto port = [](const QUrl &url) { return url.port(url.scheme() == "https"_L1 ? 443 : 80); };
    return a.isValid() && b.isValid() && a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && port(a) == port(b);
}

// "metadata=read" as "Metadata: read"; several as a list. GitHub separates the
// sets that would each do with ";": the first is enough.
QString readablePermissions(const QByteArray &header)
{
    static const QRegularExpression pair(u"^([a-z_]{1,40})=([a-z]{1,10})$"_s);
    QStringList named;
    const QString first = QString::fromLatin1(header).section(u';', 0, 0);
    for (const QString &part : first.split(u',', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = pair.match(part.trimmed());
        if (!match.hasMatch())
            continue;
        QString name = match.captured(1).replace(u'_', u' ');
        name[0] = name[0].toUpper();
        named << name + u": "_s + match.captured(2);
    }
    return named.join(u", "_s);
}

} // namespace

std::optional<OrgRefusal> OrgRefusal::from(int httpStatus, const QByteArray &body, const QByteArray &ssoHeader,
                                           const QByteArray &acceptedPermissions, const QString &webBase)
{
    if (httpStatus != 403)
        return std::nullopt;
    const QString message = QJsonDocument::fromJson(body).object().value("message"_L1).toString();
    const QString lower = message.toLower();
    const QString tokens = webBase + u"/settings/personal-access-tokens"_s;

    const QString sso = QString::fromLatin1(ssoHeader).trimmed();
    if (sso.startsWith("required"_L1)) {
        static const QRegularExpression urlPart(u"url=(\\S+)"_s);
        const QUrl url(urlPart.match(sso).captured(1), QUrl::StrictMode);
        static const QRegularExpression orgPath(u"^(?:/.*)?/orgs/([^/]+)/sso$"_s);
        QString org = orgPath.match(url.path()).captured(1);
        if (!isLogin(org))
            org.clear();
        // Only a link to the account's own web host is followed: the header is the server's word.
        const bool ours = sameOrigin(url, QUrl(webBase)) && url.userInfo().isEmpty();
        return OrgRefusal{Kind::SingleSignOn, org, {}, ours ? url : QUrl(webBase + u"/settings/tokens"_s)};
    }
    if (!acceptedPermissions.isEmpty() || lower.contains("resource not accessible by personal access token"_L1)) {
        return OrgRefusal{Kind::MissingPermission, orgNamedIn(message), readablePermissions(acceptedPermissions),
                          QUrl(tokens)};
    }
    if (lower.contains("personal access token (classic)"_L1) && lower.contains("forbids"_L1))
        return OrgRefusal{Kind::ClassicForbidden, orgNamedIn(message), {}, QUrl(tokens + u"/new"_s)};
    if (lower.contains("fine-grained personal access token"_L1)
        && (lower.contains("pending"_L1) || lower.contains("approv"_L1)))
        return OrgRefusal{Kind::PendingApproval, orgNamedIn(message), {}, QUrl(tokens)};
    return std::nullopt;
}

} // namespace velkarin
