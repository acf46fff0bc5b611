#pragma once

#include "core/Item.h"

#include <QList>
#include <QString>

namespace velkarin::MergedCatalogue {

// One account's catalogue, as its sync or its cache file gave it.
struct Block {
    QString accountId;
    Items items;
};

// The accounts' catalogues as one: blocks in the given order, each item
// marked with its account; an item whose page another account already listed
// (a repository reachable through both) shows once, under the first.
Items merge(const QList<Block> &blocks);

} // namespace velkarin::MergedCatalogue
