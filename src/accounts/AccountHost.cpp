#include "accounts/AccountHost.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace velkarin::AccountHost {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("AccountHost", text);
}

Parsed refused(QString why)
{
    return {std::nullopt, std::move(why)};
}

bool isLoopback(const QString &host)
{
    if (host.compare("localhost"_L1, Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isDataResidencyHost(const QString &host)
{
    return host.endsWith(".ghe.com"_L1, Qt::CaseInsensitive) || host.compare("ghe.com"_L1, Qt::CaseInsensitive) == 0;
}

bool isGitHubComHost(const QString &host)
{
    return host.compare("github.com"_L1, Qt::CaseInsensitive) == 0
        || host.endsWith(".github.com"_L1, Qt::CaseInsensitive);
}

Parsed enterpriseServer(const QString &typed)
{
    QString text = typed.trimmed();
    if (text.isEmpty())
        return refused(tr("Type the server's address, e.g. https://github.example.com."));
    // A bare host name is what most people type; it means https.
    if (!text.contains("://"_L1))
        text.prepend("https://"_L1);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return refused(tr("This is not a web address. Type it as https://HOST, or https://HOST/PATH."));
    const QString scheme = url.scheme().toLower();
    if (scheme != "https"_L1 && scheme != "http"_L1)
        return refused(tr("The address must start with https://."));
    if (!url.userInfo().isEmpty())
        return refused(tr("The address must not hold a user name or password; the token is asked for next."));
    if (url.hasQuery() || url.hasFragment())
        return refused(tr("The address must not have a query (?…) or a fragment (#…)."));
    if (scheme == "http"_L1 && !isLoopback(url.host()))
        return refused(tr("The address must use https: a token is never sent unencrypted."));
    if (isGitHubComHost(url.host()))
        return refused(tr("This is github.com: choose GitHub.com instead."));
    if (isDataResidencyHost(url.host()))
        return refused(tr("This is a GitHub Enterprise Cloud address: choose data residency instead."));
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(u'/'))
        path.chop(1);
    // The API's address typed instead of the server's.
    if (path.endsWith("/api/v3"_L1, Qt::CaseInsensitive))
        path.chop(7);
    QUrl web = url;
    web.setScheme(scheme);
    web.setPath(path, QUrl::StrictMode);
    const QString webBase = web.toString(QUrl::FullyEncoded);
    const GitHubEndpoints endpoints(webBase + "/api/v3"_L1, webBase);
    if (!endpoints.isUsable())
        return refused(tr("This address cannot be used."));
    return {endpoints, {}};
}

Parsed dataResidency(const QString &typed)
{
    QString text = typed.trimmed().toLower();
    if (text.startsWith("https://"_L1))
        text.remove(0, 8);
    while (text.endsWith(u'/'))
        text.chop(1);
    if (text.endsWith(".ghe.com"_L1))
        text.chop(8);
    static const QRegularExpression label(u"^[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?$"_s);
    if (text.isEmpty() || !label.match(text).hasMatch())
        return refused(tr("Type your enterprise's name as SUBDOMAIN.ghe.com, e.g. acme.ghe.com."));
    const GitHubEndpoints endpoints(u"https://api."_s + text + u".ghe.com"_s, u"https://"_s + text + u".ghe.com"_s);
    return {endpoints, {}};
}

} // namespace

Parsed parse(Kind kind, const QString &typed)
{
    switch (kind) {
    case Kind::GitHubCom:
        return {GitHubEndpoints(u"https://api.github.com"_s, u"https://github.com"_s), {}};
    case Kind::EnterpriseServer:
        return enterpriseServer(typed);
    case Kind::DataResidency:
        return dataResidency(typed);
    }
    return refused(tr("This address cannot be used."));
}

} // namespace velkarin::AccountHost
