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

    // The first github.com account's, where the single account always kept them.
    static SyncTarget legacy()
    {
        return {QString::fromLatin1(Keychain::legacySlot), Cache::filePath(), PageValidators::filePath(), {}};
    }
};

} // namespace velkarin
