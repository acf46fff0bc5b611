#include "github/ProxySettings.h"

#include "github/Logging.h"

using namespace Qt::StringLiterals;

namespace velkarin::ProxySettings {

QStringList unused(const QProcessEnvironment &environment)
{
    QStringList lines;
    for (const QString &name : {u"https_proxy"_s, u"HTTPS_PROXY"_s, u"http_proxy"_s, u"HTTP_PROXY"_s}) {
        if (environment.value(name).trimmed().startsWith(u"https://"_s, Qt::CaseInsensitive))
            lines << u"Velkarin: the proxy in %1 is an https:// URL, which is not used; give it as http://HOST:PORT"_s.arg(name);
    }
    const bool httpSet = !environment.value(u"https_proxy"_s).isEmpty() || !environment.value(u"HTTPS_PROXY"_s).isEmpty()
        || !environment.value(u"http_proxy"_s).isEmpty() || !environment.value(u"HTTP_PROXY"_s).isEmpty();
    for (const QString &name : {u"all_proxy"_s, u"ALL_PROXY"_s}) {
        if (!httpSet && !environment.value(name).isEmpty())
            lines << u"Velkarin: %1 is not used; set https_proxy to the proxy for GitHub"_s.arg(name);
    }
    return lines;
}

void logUnused()
{
    for (const QString &line : unused(QProcessEnvironment::systemEnvironment()))
        qCWarning(lcGitHub, "%s", qUtf8Printable(line));
}

} // namespace velkarin::ProxySettings
