#include "core/ShownCatalogue.h"

#include "core/RecentItems.h"

#include <QHash>

#include <algorithm>

namespace velkarin {

namespace {

bool hidden(const Item &item, const Preferences &preferences)
{
    return (preferences.hideArchived && item.isArchived()) || (preferences.hideForks && item.isFork());
}

} // namespace

ShownCatalogue::ShownCatalogue(const Items &catalogue, const Preferences &preferences, const RecentItems *recent,
                               const QDateTime &now)
{
    if (preferences.hideArchived || preferences.hideForks) {
        m_items.reserve(catalogue.size());
        for (const Item &item : catalogue) {
            if (hidden(item, preferences))
                ++m_hidden;
            else
                m_items.append(item);
        }
    } else {
        m_items = catalogue; // shared, not copied
    }
    if (!preferences.recentFirst || !recent || recent->isEmpty())
        return;

    const QHash<QString, double> frecency = recent->frecencies(now);
    QHash<QString, qsizetype> at;
    at.reserve(frecency.size());
    m_boost.weight.assign(size_t(m_items.size()), 0.0f);
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const auto found = frecency.constFind(m_items.at(i).url());
        if (found == frecency.cend())
            continue;
        // Never zero: an item opened long ago still beats one never opened.
        m_boost.weight[size_t(i)] = std::max(float(*found), 1e-6f);
        m_boost.boosted.push_back(i);
        at.insert(m_items.at(i).url(), i);
    }
    for (const RecentItems::Entry &entry : recent->entries()) {
        if (qsizetype(m_head.size()) == recentHead)
            break;
        if (const auto found = at.constFind(entry.url); found != at.cend())
            m_head.push_back(*found);
    }
}

ShownCatalogue::Results ShownCatalogue::filter(QStringView query) const
{
    if (!query.trimmed().isEmpty() || m_head.empty())
        return {Search::filter(m_items, query, m_boost.boosted.empty() ? nullptr : &m_boost), 0};
    Results results;
    results.items.reserve(std::min<qsizetype>(Search::resultCap, m_items.size()));
    for (const qsizetype i : m_head)
        results.items.append(m_items.at(i));
    results.recentCount = results.items.size();
    for (qsizetype i = 0; i < m_items.size() && results.items.size() < Search::resultCap; ++i) {
        if (std::find(m_head.cbegin(), m_head.cend(), i) == m_head.cend())
            results.items.append(m_items.at(i));
    }
    return results;
}

Items ShownCatalogue::all() const
{
    if (m_head.empty())
        return m_items;
    Items listed;
    listed.reserve(m_items.size());
    for (const qsizetype i : m_head)
        listed.append(m_items.at(i));
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (std::find(m_head.cbegin(), m_head.cend(), i) == m_head.cend())
            listed.append(m_items.at(i));
    }
    return listed;
}

ShownCatalogue ShownCatalogue::restrictedTo(const std::function<bool(const Item &)> &keep) const
{
    ShownCatalogue subset;
    subset.m_hidden = m_hidden;
    std::vector<qsizetype> newIndex(size_t(m_items.size()), -1);
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (!keep(m_items.at(i)))
            continue;
        newIndex[size_t(i)] = subset.m_items.size();
        if (!m_boost.weight.empty()) {
            const float weight = m_boost.weight[size_t(i)];
            if (weight > 0)
                subset.m_boost.boosted.push_back(subset.m_items.size());
            subset.m_boost.weight.push_back(weight);
        }
        subset.m_items.append(m_items.at(i));
    }
    for (const qsizetype i : m_head) {
        if (newIndex[size_t(i)] >= 0)
            subset.m_head.push_back(newIndex[size_t(i)]);
    }
    return subset;
}

} // namespace velkarin
