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

} // namespace velkarin::MergedCatalogue
