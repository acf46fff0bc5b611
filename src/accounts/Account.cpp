#include "accounts/Account.h"

#include "github/Keychain.h"

#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace velkarin {

QString Account::hostLabel() const
{
    const QUrl url(webBase);
    QString label = url.host();
    if (url.port() > 0)
        label += u':' + QString::number(url.port());
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    return label + path;
}

QString Account::cliHost() const
{
    const QUrl url(webBase);
    return url.port() > 0 ? url.host() + u':' + QString::number(url.port()) : url.host();
}

QString Account::keyringSlot() const
{
    // The item of the single token an earlier version kept stays this
    // account's, so an upgrade asks for nothing.
    if (id == QLatin1StringView(defaultId))
        return QString::fromLatin1(Keychain::legacySlot);
    return QString::fromLatin1(Keychain::legacySlot) + u':' + id;
}

QUrl Account::classicTokenPage() const
{
    QUrl url(webBase + u"/settings/tokens/new"_s);
    url.setQuery(u"scopes=repo,read:org&description=Velkarin"_s);
    return url;
}

QUrl Account::fineGrainedTokenPage() const
{
    return QUrl(webBase + u"/settings/personal-access-tokens/new"_s);
}

QUrl Account::tokenSettingsPage() const
{
    return QUrl(webBase + u"/settings/tokens"_s);
}

} // namespace velkarin
