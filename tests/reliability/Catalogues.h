#pragma once

#include "core/Item.h"

#include <QString>

namespace velkarin::test {

// A made-up catalogue of `count` items; `seed` makes two of the same size differ.
inline Items catalogue(int count, int seed)
{
    Items items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString owner = QStringLiteral("owner-%1").arg(i % 7);
        const QString name = QStringLiteral("repo-%1-%2").arg(seed).arg(i);
        const QString url = QStringLiteral("https://github.com/") + owner + u'/' + name;
        items.append(Item(url, i % 13 == 0 ? Kind::Org : Kind::Repo, name, owner, url, i % 3 == 0,
                          i % 5 ? std::optional<QString>(QStringLiteral("2024-06-01T12:00:00Z")) : std::nullopt));
    }
    return items;
}

} // namespace velkarin::test
