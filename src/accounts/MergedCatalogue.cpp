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

Cache::Loaded readSaved(const AccountList &accounts)
{
    QList<Block> blocks;
    Cache::Loaded merged;
    for (const Account &account : accounts.accounts()) {
        Cache::Loaded saved = Cache::read(Cache::filePath(account.id));
        if (saved.state == Cache::Loaded::State::Read) {
            merged.state = Cache::Loaded::State::Read;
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
