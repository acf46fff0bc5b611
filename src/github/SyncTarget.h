#pragma once

#include "core/Cache.h"
#include "github/Keychain.h"
#include "github/PageValidators.h"

#include <QString>

namespace velkarin {

// Where one account's sync reads its token and keeps its catalogue and page ETags.
struct SyncTarget {
    QString keyringSlot;
    QString cachePath;
    QString validatorsPath;
    // Whose token it is, when known: GET /user is asked only while it is not.
    QString knownLogin;
    // Where the account's starred repositories and their pages' ETags are
    // kept (Cache::starredFilePath, PageValidators::starredFilePath). Empty:
    // they are not wanted, not asked for, and neither file is touched. A
    // cache path without a validators path keeps no ETags.
    QString starredCachePath = {};
    QString starredValidatorsPath = {};

    bool wantsStarred() const { return !starredCachePath.isEmpty(); }

    // The first github.com account's, where the single account always kept them.
    static SyncTarget legacy()
    {
        return {QString::fromLatin1(Keychain::legacySlot), Cache::filePath(), PageValidators::filePath(), {}};
    }
};

} // namespace velkarin
