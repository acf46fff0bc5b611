#pragma once

#include "core/Item.h"

namespace velkarin::bench {

// The measuring programs' catalogue: 100 organisations and 2,500 repositories,
// as a full sync of a large account brings.
inline Items measureCatalogue()
{
    using namespace Qt::StringLiterals;
    Items items;
    for (int i = 0; i < 100; ++i) {
        const QString url = u"https://github.com/org-%1"_s.arg(i);
        items << Item(url, Kind::Org, u"org-%1"_s.arg(i), u"Organization"_s, url, false, std::nullopt);
    }
    for (int i = 0; i < 2500; ++i) {
        const QString url = u"https://github.com/org-%1/service-%2-api"_s.arg(i % 100).arg(i);
        items << Item(url, Kind::Repo, u"service-%1-api"_s.arg(i), u"org-%1"_s.arg(i % 100), url, i % 3 == 0,
                      u"2025-06-01T12:00:00Z"_s);
    }
    return items;
}

} // namespace velkarin::bench
