#include "github/ConditionalPages.h"

#include "core/Cache.h"

#include <algorithm>

namespace velkarin {

ConditionalPages::ConditionalPages(Items saved, const QList<PageValidators::Page> &pages) : m_saved(std::move(saved))
{
    qsizetype start = 0;
    for (const PageValidators::Page &page : pages) {
        m_known.insert(page.path, Saved{page, start});
        start += page.count;
    }
}

ConditionalPages ConditionalPages::fromDisk(const PageValidators::Binding &binding)
{
    return fromDisk(Cache::filePath(), PageValidators::filePath(), binding);
}

ConditionalPages ConditionalPages::fromDisk(const QString &cachePath, const QString &validatorsPath,
                                            const PageValidators::Binding &binding)
{
    Items saved = Cache::load(cachePath);
    const QList<PageValidators::Page> pages = PageValidators::load(validatorsPath, saved, binding);
    return ConditionalPages(std::move(saved), pages);
}

QByteArray ConditionalPages::validatorFor(const QString &path) const
{
    const auto found = m_known.constFind(path);
    // A page that came with a single-sign-on note is asked for in full: the
    // ETag follows the body, and authorising an organisation that adds
    // nothing to this page would still be answered 304 with the old note.
    if (found == m_known.cend() || found->page.ssoPartial)
        return {};
    return found->page.etag;
}

ConditionalPages::Content ConditionalPages::fetched(const QString &path, const QByteArray &etag, Content content)
{
    m_pages.append({path, etag, int(content.items.size()), content.orgIds, content.ssoPartial, content.orgOwners});
    return content;
}

ConditionalPages::Content ConditionalPages::unchanged(const QString &path, const QByteArray &etag,
                                                      const std::optional<QList<qint64>> &ssoPartial)
{
    // Only a page with a saved ETag is asked for conditionally, so only such
    // a page can come back unchanged.
    const auto found = m_known.constFind(path);
    Q_ASSERT(found != m_known.cend());
    if (found == m_known.cend())
        return {};
    const PageValidators::Page &saved = found->page;
    Content content{m_saved.mid(found->start, saved.count), saved.orgIds, ssoPartial ? ssoPartial : saved.ssoPartial,
                    saved.orgOwners};
    m_pages.append(
        {path, etag.isEmpty() ? saved.etag : etag, saved.count, content.orgIds, content.ssoPartial, saved.orgOwners});
    return content;
}

void ConditionalPages::derived(const QString &path, qsizetype position, qsizetype count)
{
    m_pages.insert(std::clamp<qsizetype>(position, 0, m_pages.size()),
                   PageValidators::Page{path, {}, int(count), {}, std::nullopt, {}});
}

} // namespace velkarin
