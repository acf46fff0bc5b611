#include "app/RecentOpens.h"

#include <algorithm>

namespace velkarin {

RecentOpens::RecentOpens(QString path)
    : m_path(std::move(path))
{
}

void RecentOpens::start(bool remembering, const QDateTime &now)
{
    m_remembering = remembering;
    if (remembering)
        m_items = RecentItems::load(m_path, now);
    else
        forget();
}

void RecentOpens::setRemembering(bool remembering)
{
    if (remembering == m_remembering)
        return;
    m_remembering = remembering;
    if (!remembering)
        forget();
}

bool RecentOpens::record(const QString &url, const Items &catalogue, const QDateTime &now)
{
    // A note's link or an issue page is not an item to come back to.
    if (!m_remembering
        || std::none_of(catalogue.cbegin(), catalogue.cend(), [&url](const Item &item) { return item.url() == url; }))
        return false;
    // From the file as it is now: another instance (another session's) or
    // `velkarin --open` may have added to it, or it may have been forgotten.
    // A failed save is logged; the list in hand still counts.
    static_cast<void>(RecentItems::recordOpen(m_path, url, now, &m_items));
    return true;
}

void RecentOpens::forget()
{
    m_items = RecentItems();
    // A file that cannot be removed is emptied: nothing forgotten comes back at the next start.
    if (!RecentItems::remove(m_path))
        static_cast<void>(RecentItems().save(m_path)); // both log a failure
}

} // namespace velkarin
