#include "GitHubEndpoints.h"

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
    if (!isAcceptableBase(m_apiBase))
        problems << u"GitHub API base URL \"%1\" refused: it must be https (http only on loopback)"_s.arg(m_apiBase);
    if (!isAcceptableBase(m_webBase))
        problems << u"GitHub web base URL \"%1\" refused: it must be https (http only on loopback)"_s.arg(m_webBase);
    return problems.join(u"; "_s);
}

bool GitHubEndpoints::isAcceptableBase(const QString &base)
{
    const QUrl url(base, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    if (url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == "https"_L1)
        return true;
    return scheme == "http"_L1 && isLoopbackHost(url.host());
}

} // namespace velkarin
