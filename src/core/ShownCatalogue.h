#pragma once

#include "core/Item.h"
#include "core/Preferences.h"
#include "core/Search.h"

#include <QDateTime>
#include <QStringView>

#include <functional>
#include <vector>

namespace velkarin {

class RecentItems;

// The catalogue as the panel and the launchers show it under the user's
// preferences: archived repositories and forks left out where asked, and
// recently opened items first where asked. With the default preferences it
// is the catalogue itself and filter() is Search::filter. Built when the
// catalogue, the preferences or the recent list change, never per keystroke.
class ShownCatalogue
{
public:
    // At most this many recently opened items head the list on an empty query.
    static constexpr qsizetype recentHead = 10;

    ShownCatalogue() = default;
    // The catalogue as it is: the default preferences.
    explicit ShownCatalogue(Items catalogue)
        : m_items(std::move(catalogue))
    {
    }
    // `recent` may be null (nothing remembered); it is read here, not kept.
    ShownCatalogue(const Items &catalogue, const Preferences &preferences, const RecentItems *recent,
                   const QDateTime &now);

    // What may be found, in catalogue order.
    const Items &items() const { return m_items; }
    // Left out by Hide archived / Hide forks (an item both counts once).
    qsizetype hiddenCount() const { return m_hidden; }

    struct Results {
        Items items;
        // The first this many are the recently opened head (an empty query only).
        qsizetype recentCount = 0;
    };
    // The panel's list for a query: Search::filter, with recently opened items
    // first within each tier (and heading an empty query) when asked.
    Results filter(QStringView query) const;
    // An empty query's list without the cap (for launchers that filter
    // themselves): the recent head, then the rest in catalogue order.
    Items all() const;

    // The same, among the items `keep` accepts.
    ShownCatalogue restrictedTo(const std::function<bool(const Item &)> &keep) const;

private:
    Items m_items;
    // Per item of m_items: how recently and often it was opened; empty when
    // recently opened items do not come first.
    Search::Boost m_boost;
    // Indexes into m_items, most recently opened first.
    std::vector<qsizetype> m_head;
    qsizetype m_hidden = 0;
};

} // namespace velkarin
