#pragma once

#include "core/Cache.h"
#include "github/Keychain.h"
#include "StoredToken.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace velkarin::test {

// What a sync needs around it: a cache folder of the test's own
// (XDG_CACHE_HOME) and a token in the session's keyring.
class SyncSetting
{
public:
    explicit SyncSetting(QString token) : m_token(std::move(token)) { }

    // For initTestCase; false when the folder or the keyring does not work.
    bool setUp()
    {
        if (!m_cacheHome.isValid())
            return false;
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cacheHome.path()));
        return Cache::filePath().startsWith(m_cacheHome.path()) && storeToken(m_token);
    }
    // For init: the token back in place and no cache file.
    bool reset()
    {
        QFile::remove(Cache::filePath());
        return Keychain::set(m_token) == Keychain::StoreOutcome::Stored;
    }
    // For cleanupTestCase: no token left behind.
    static bool tearDown() { return Keychain::clear() == Keychain::ClearOutcome::Cleared; }

private:
    QString m_token;
    QTemporaryDir m_cacheHome;
};

} // namespace velkarin::test
