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

// One account's catalogue with the repositories it starred: its own marked
// Starred where it starred them, then the starred ones it does not have, in
// the order they were listed.
Items withStarred(const Items &own, const Items &starred);

// The accounts' saved catalogues (with their starred repositories where the
// settings include them), merged: Read when any account's file was
// read, Unusable (with the first problem) when none was but one could not be,
// Absent when none has one.
Cache::Loaded readSaved(const AccountList &accounts);

} // namespace velkarin::MergedCatalogue
