#pragma once

#include "core/Item.h"

#include <QStringView>

#include <span>

namespace velkarin::Search {

inline constexpr qsizetype resultCap = 100;

// Ranks the catalogue against the typed query: at most 100 items, best first,
// equal scores in catalogue order. An empty (or blank) query returns the first
// 100 items unscored.
//
// `boost`, when given, has one entry per item (how recently and often it was
// opened; 0 for never): within a tier, boosted items come first, the higher
// boost first, the rest after them in catalogue order. The tiers keep their order.
Items filter(const Items &items, QStringView query, std::span<const float> boost = {});

// The tier score of one item for a query (0: no match; the query is folded
// here). For tests; filter() folds the query once per call.
int score(const Item &item, QStringView query);

} // namespace velkarin::Search
