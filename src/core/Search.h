#pragma once

#include "core/Item.h"

#include <QStringView>

namespace velkarin::Search {

inline constexpr qsizetype resultCap = 100;

// Ranks the catalogue against the typed query: at most 100 items, best first,
// equal scores in catalogue order. An empty (or blank) query returns the first
// 100 items unscored.
Items filter(const Items &items, QStringView query);

// The tier score of one item for a query (0: no match; the query is folded
// here). For tests; filter() folds the query once per call.
int score(const Item &item, QStringView query);

} // namespace velkarin::Search
