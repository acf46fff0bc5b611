#pragma once

#include "core/Cache.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace velkarin::test {

// The cache file's bytes, to show that a failed sync left them alone.
inline QByteArray cacheBytes()
{
    QFile file(Cache::filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

// A catalogue that a failed sync must leave in place.
inline void seedCache()
{
    QCOMPARE(Cache::save({Item(u"https://github.com/old/one"_s, Kind::Repo, u"one"_s, u"old"_s,
                              u"https://github.com/old/one"_s, false, std::nullopt)}), Cache::SaveOutcome::Saved);
}

// One organisation and three repositories: "3 repos · 1 org".
inline Items smallCatalogue()
{
    Items items{Item(u"https://github.com/acme"_s, Kind::Org, u"acme"_s, u"Organization"_s,
                     u"https://github.com/acme"_s, false, std::nullopt)};
    for (int i = 0; i < 3; ++i) {
        const QString url = u"https://github.com/bob/r%1"_s.arg(i);
        items << Item(url, Kind::Repo, u"r%1"_s.arg(i), u"bob"_s, url, false, std::nullopt);
    }
    return items;
}

} // namespace velkarin::test
