#pragma once

#include "Cache.h"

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
    QVERIFY(Cache::save({Item(u"https://github.com/old/one"_s, Kind::Repo, u"one"_s, u"old"_s,
                              u"https://github.com/old/one"_s, false, std::nullopt)}));
}

} // namespace velkarin::test
