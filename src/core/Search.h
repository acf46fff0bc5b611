#pragma once

#include "core/Item.h"

#include <QStringView>

#include <vector>

namespace velkarin::Search {

inline constexpr qsizetype resultCap = 100;

// Ranks the catalogue against the typed query: at most 100 items, best first,
// equal scores in catalogue order. An empty (or blank) query returns the first
// 100 items unscored.
//
// How recently and often each item was opened: within a tier, boosted items
// come first, the higher weight first, the rest after them in catalogue
// order. The tiers keep their order.
struct Boost {
    // One per item; 0 for an item never opened.
    std::vector<float> weight;
    // The indexes of the items whose weight is above 0, ascending.
    std::vector<qsizetype> boosted;
};

Items filter(const Items &items, QStringView query, const Boost *boost = nullptr);

// The tier score of one item for a query (0: no match; the query is folded
// here). For tests; filter() folds the query once per call.
int score(const Item &item, QStringView query);

} // namespace velkarin::Search
