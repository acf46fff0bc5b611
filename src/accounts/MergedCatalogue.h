#pragma once

#include "accounts/AccountList.h"
#include "core/Cache.h"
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

// The accounts' saved catalogues, merged: Read when any account's file was
// read, Unusable (with the first problem) when none was but one could not be,
// Absent when none has one.
Cache::Loaded readSaved(const AccountList &accounts);

} // namespace velkarin::MergedCatalogue
