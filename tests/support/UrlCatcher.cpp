/*
 * Routes URLs of the chosen schemes into a list from construction until destruction.
 */
#include "UrlCatcher.h"

#include <QDesktopServices>

namespace velkarin::test {

UrlCatcher::UrlCatcher(QStringList schemes) : m_schemes(std::move(schemes))
{
    // Qt finds the handler by its name, so open must stay an invokable slot.
    for (const QString &scheme : std::as_const(m_schemes))
        QDesktopServices::setUrlHandler(scheme, this, "open");
}

UrlCatcher::~UrlCatcher()
{
    for (const QString &scheme : std::as_const(m_schemes))
        QDesktopServices::unsetUrlHandler(scheme);
}

void UrlCatcher::open(const QUrl &url)
{
    urls.append(url);
}

} // namespace velkarin::test
