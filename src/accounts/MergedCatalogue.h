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

// The accounts' own blocks with the repositories they starred: every own
// repository that any account starred marked Starred, and after each
// account's own, the ones it starred that no account has, in the order
// listed (once each). `starred` names its accounts as `own` does.
QList<Block> withStarred(const QList<Block> &own, const QList<Block> &starred);

// The accounts' saved catalogues (with their starred repositories where the
// settings include them), merged: Read when any account's file was
// read, Unusable (with the first problem) when none was but one could not be,
// Absent when none has one.
Cache::Loaded readSaved(const AccountList &accounts);

} // namespace velkarin::MergedCatalogue
