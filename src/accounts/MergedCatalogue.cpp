/*
 * Joins the accounts' catalogues into one list, matching items by url() and letting the order of
 * the blocks decide who keeps a shared page. readSaved() gathers the accounts' files into blocks,
 * withStarred() folds the starred lists into them, and merge() flattens the result. withStarred()
 * has to come first, since it works on whole blocks and merge() leaves none.
 */
#include "accounts/MergedCatalogue.h"

#include <QSet>

namespace velkarin::MergedCatalogue {

Items merge(const QList<Block> &blocks)
{
    // One account: its items as they are, marked.
    qsizetype total = 0;
    for (const Block &block : blocks)
        total += block.items.size();
    Items merged;
    merged.reserve(total);
    QSet<QString> seen;
    if (blocks.size() > 1)
        seen.reserve(total);
    for (const Block &block : blocks) {
        for (const Item &item : block.items) {
            // With a single block the check is skipped, so a page listed twice there stays twice;
            // with more, a repeat within one block is dropped as well.
            if (blocks.size() > 1) {
                if (seen.contains(item.url()))
                    continue;
                seen.insert(item.url());
            }
            merged.append(item.account() == block.accountId ? item : item.withAccount(block.accountId));
        }
    }
    return merged;
}

QList<Block> withStarred(const QList<Block> &own, const QList<Block> &starred)
{
    QSet<QString> starredPages;
    for (const Block &block : starred) {
        for (const Item &item : block.items)
            starredPages.insert(item.url());
    }
    if (starredPages.isEmpty())
        return own;
    // A repository one account has is never another's starred extra: it stays with its own.
    QSet<QString> ownPages;
    for (const Block &block : own) {
        for (const Item &item : block.items)
            ownPages.insert(item.url());
    }
    // Example: the first account has x and starred y and z, the second has y and starred z. The
    // result is x, z for the first and y, marked Starred, for the second.
    QSet<QString> added;
    QList<Block> combined;
    combined.reserve(own.size());
    for (const Block &block : own) {
        Block joined{block.accountId, {}};
        joined.items.reserve(block.items.size());
        for (const Item &item : block.items)
            joined.items.append(starredPages.contains(item.url()) ? item.withMarks(item.marks() | Item::Mark::Starred)
                                                                  : item);
        // A starred block whose account has no own block adds no items, though its pages still
        // mark the own ones.
        for (const Block &stars : starred) {
            if (stars.accountId != block.accountId)
                continue;
            for (const Item &item : stars.items) {
                if (ownPages.contains(item.url()) || added.contains(item.url()))
                    continue;
                added.insert(item.url());
                joined.items.append(item.withMarks(item.marks() | Item::Mark::Starred));
            }
        }
        combined.append(std::move(joined));
    }
    return combined;
}

Cache::Loaded readSaved(const AccountList &accounts)
{
    QList<Block> blocks;
    QList<Block> starred;
    Cache::Loaded merged;
    for (const Account &account : accounts.accounts()) {
        Cache::Loaded saved = Cache::read(Cache::filePath(account.id));
        if (saved.state == Cache::Loaded::State::Read) {
            // One readable file is enough: Read replaces an Unusable noted earlier, and the test
            // for Absent below keeps a later bad file from undoing it.
            merged.state = Cache::Loaded::State::Read;
            if (accounts.preferences().includeStarred)
                starred.append({account.id, Cache::load(Cache::starredFilePath(account.id))});
            blocks.append({account.id, std::move(saved.items)});
        } else if (saved.state == Cache::Loaded::State::Unusable && merged.state == Cache::Loaded::State::Absent) {
            merged.state = Cache::Loaded::State::Unusable;
            merged.problem = saved.problem;
            merged.path = Cache::filePath(account.id);
        }
    }
    if (merged.state == Cache::Loaded::State::Read) {
        merged.problem.clear();
        merged.items = merge(withStarred(blocks, starred));
    }
    return merged;
}

} // namespace velkarin::MergedCatalogue
