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

Items withStarred(const Items &own, const Items &starred)
{
    if (starred.isEmpty())
        return own;
    QSet<QString> starredPages;
    starredPages.reserve(starred.size());
    for (const Item &item : starred)
        starredPages.insert(item.url());
    Items combined;
    combined.reserve(own.size() + starred.size());
    QSet<QString> ownPages;
    ownPages.reserve(own.size());
    for (const Item &item : own) {
        ownPages.insert(item.url());
        combined.append(starredPages.contains(item.url()) ? item.withMarks(item.marks() | Item::Mark::Starred) : item);
    }
    for (const Item &item : starred) {
        if (!ownPages.contains(item.url()))
            combined.append(item.withMarks(item.marks() | Item::Mark::Starred));
    }
    return combined;
}

Cache::Loaded readSaved(const AccountList &accounts)
{
    QList<Block> blocks;
    Cache::Loaded merged;
    for (const Account &account : accounts.accounts()) {
        Cache::Loaded saved = Cache::read(Cache::filePath(account.id));
        if (saved.state == Cache::Loaded::State::Read) {
            merged.state = Cache::Loaded::State::Read;
            if (accounts.preferences().includeStarred)
                saved.items = withStarred(saved.items, Cache::load(Cache::starredFilePath(account.id)));
            blocks.append({account.id, std::move(saved.items)});
        } else if (saved.state == Cache::Loaded::State::Unusable && merged.state == Cache::Loaded::State::Absent) {
            merged.state = Cache::Loaded::State::Unusable;
            merged.problem = saved.problem;
            merged.path = Cache::filePath(account.id);
        }
    }
    if (merged.state == Cache::Loaded::State::Read) {
        merged.problem.clear();
        merged.items = merge(blocks);
    }
    return merged;
}

} // namespace velkarin::MergedCatalogue
