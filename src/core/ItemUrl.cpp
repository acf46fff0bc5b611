/*
 * Judges a link by its parsed parts rather than its text, and builds organisation links with only
 * the login percent-encoded.
 */
#include "core/ItemUrl.h"

namespace velkarin::ItemUrl {

bool isOpenable(const QUrl &url, const QUrl &webBase)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme(); // QUrl keeps schemes lower-case
    if (scheme != u"https" && scheme != u"http")
        return false;
    if (webBase.isEmpty())
        return true;
    // A missing port counts as the scheme's own: under https, a plain host matches host:443 but
    // not host:8443.
    const auto defaultPort = [](const QUrl &u) { return u.port(u.scheme() == u"https" ? 443 : 80); };
    return scheme == webBase.scheme() && url.host().compare(webBase.host(), Qt::CaseInsensitive) == 0
        && defaultPort(url) == defaultPort(webBase);
}

QString organisationPage(const QString &webBase, const QString &login)
{
    return webBase + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(login));
}

} // namespace velkarin::ItemUrl
