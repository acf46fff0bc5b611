#include "github/GitHubEndpoints.h"

#include "BuildConfig.h"

#include <QHostAddress>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace velkarin {

namespace {

QString withoutTrailingSlashes(QString text)
{
    while (text.endsWith(u'/'))
        text.chop(1);
    return text;
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare("localhost"_L1, Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

GitHubEndpoints::GitHubEndpoints(QString apiBase, QString webBase)
    : m_apiBase(withoutTrailingSlashes(std::move(apiBase))), m_webBase(withoutTrailingSlashes(std::move(webBase)))
{
}

GitHubEndpoints GitHubEndpoints::fromEnvironment(const QProcessEnvironment &env)
{
    const auto pick = [&env](const QString &variable, const char *built) {
        const QString value = env.value(variable);
        return value.isEmpty() ? QString::fromUtf8(built) : value;
    };
    return GitHubEndpoints(pick(u"VELKARIN_GITHUB_API_URL"_s, build::githubApiUrl),
                           pick(u"VELKARIN_GITHUB_WEB_URL"_s, build::githubWebUrl));
}

bool GitHubEndpoints::isUsable() const
{
    return isAcceptableBase(m_apiBase) && isAcceptableBase(m_webBase);
}

QString GitHubEndpoints::problem() const
{
    QStringList problems;
    if (const QString why = refusal(m_apiBase); !why.isEmpty())
        problems << u"GitHub API base URL %1"_s.arg(why);
    if (const QString why = refusal(m_webBase); !why.isEmpty())
        problems << u"GitHub web base URL %1"_s.arg(why);
    return problems.join(u"; "_s);
}

bool GitHubEndpoints::isAcceptableBase(const QString &base)
{
    return refusal(base).isEmpty();
}

QString GitHubEndpoints::refusal(const QString &base)
{
    const QUrl url(base, QUrl::StrictMode);
    // Never shown with its user info: that is where a password or token would sit.
    const QString shown = u"\""_s + url.toDisplayString(QUrl::RemoveUserInfo) + u"\""_s;
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return u"refused: it is not an absolute URL with a host"_s;
    if (!url.userInfo().isEmpty())
        return shown + u" refused: it carries a user name or password, which must not be in the URL"_s;
    if (url.hasQuery() || url.hasFragment())
        return shown + u" refused: it has a query or fragment"_s;
    const QString scheme = url.scheme().toLower();
    if (scheme == "https"_L1 || (scheme == "http"_L1 && isLoopbackHost(url.host())))
        return {};
    return shown + u" refused: it must be https (http only on loopback)"_s;
}

} // namespace velkarin
