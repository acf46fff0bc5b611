#pragma once

#include "core/Item.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace velkarin {

// What GitHub said of each list page of the saved catalogue: the page's
// ETag and how many items it gave, in the order the sync asked for them. A
// conditional request sends the ETag back; a 304 means the page is the same
// as then, so its items are that many from the saved catalogue, at the same
// place. Kept in a file of its own beside the cache, 0600 like it, and tied
// to the catalogue by the SHA-256 of its encoding: beside any other
// catalogue it is not used. The cache file's format does not change.
namespace PageValidators {

struct Page {
    QString path;
    QByteArray etag;
    int count = 0;
    friend bool operator==(const Page &, const Page &) = default;
};

// $XDG_CACHE_HOME/velkarin/velkarin.etags.
QString filePath();

// An ETag we may send back in a header: visible ASCII only, and short.
bool isSendable(const QByteArray &etag);

// The pages saved with `catalogue`; empty when there are none, they were
// saved with another catalogue, or the file is damaged in any way.
QList<Page> load(const Items &catalogue);

// Saves `pages` as those of `catalogue` (the one just saved to the cache),
// atomically; a failure only costs the next sync its 304s.
void save(const QList<Page> &pages, const Items &catalogue);

// Forgets them (the cache was not written, or was cleared).
void remove();

} // namespace PageValidators

} // namespace velkarin
