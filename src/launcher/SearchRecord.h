#pragma once

#include "core/Item.h"
#include "core/Sites.h"

#include <QByteArray>
#include <QUrl>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace velkarin {

// One search result as `velkarin --search` prints it, bounded and on one line
// whichever side built it (the running instance answers over the bus, and
// any program could own that name).
struct SearchRecord {
    QString title;
    QString owner;
    QString url;
    bool organisation = false;
    bool isPrivate = false;
    // The account's short name (its host or login); empty where none is known.
    QString account;

    static SearchRecord fromItem(const Item &item, const Sites &sites = {});
    QVariantMap toMap() const;
    // Nothing when a member is missing or of the wrong type; texts are bounded again.
    static std::optional<SearchRecord> fromMap(const QVariantMap &map);

    // title, owner and URL separated by tabs.
    QByteArray tabLine() const;
    // {"title":…,"owner":…,"url":…,"kind":"repo"|"org","private":…,"account":…},
    // and for a repository on an account's web base "clone_https" and "clone_ssh".
    QByteArray jsonLine(const Sites &sites) const;
};

} // namespace velkarin
