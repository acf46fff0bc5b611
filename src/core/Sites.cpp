#include "core/Sites.h"

#include "core/ItemUrl.h"

namespace velkarin {

Sites::Sites(QUrl webBase)
    : m_fallback(std::move(webBase))
{
}

void Sites::add(Site site)
{
    if (m_sites.isEmpty())
        m_fallback = site.webBase;
    m_sites.append(std::move(site));
}

QUrl Sites::first() const
{
    return m_fallback;
}

const Sites::Site *Sites::siteOf(const Item &item) const
{
    if (item.account().isEmpty())
        return nullptr;
    for (const Site &site : m_sites) {
        if (site.accountId == item.account())
            return &site;
    }
    return nullptr;
}

QUrl Sites::baseOf(const Item &item) const
{
    const Site *site = siteOf(item);
    return site ? site->webBase : m_fallback;
}

std::optional<QUrl> Sites::baseFor(const QUrl &url) const
{
    for (const Site &site : m_sites) {
        if (ItemUrl::isOpenable(url, site.webBase))
            return site.webBase;
    }
    // No base at all opens nothing (an empty base would check the scheme alone).
    if (!m_fallback.isEmpty() && ItemUrl::isOpenable(url, m_fallback))
        return m_fallback;
    return std::nullopt;
}

} // namespace velkarin
