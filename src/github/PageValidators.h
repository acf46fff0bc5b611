#pragma once

#include "core/Item.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velkarin {

// What GitHub said of each list page of the saved catalogue: the page's ETag,
// how many items it gave and what the notes need beyond them, in the order
// the sync asked for the pages. A conditional request sends the ETag back; a
// 304 means the page is the same as then, so its items are that many from the
// saved catalogue, at the same place (ConditionalPages).
//
// Kept in a file of its own beside the cache, 0600 like it, and tied to what
// the saved items were built from: the catalogue (the SHA-256 of its
// encoding), the API base the pages came from, the web base their URLs were
// built with and the version of that building. Under anything else it is not
// used, and every page is fetched in full. The cache file's format does not change.
namespace PageValidators {

struct Page {
    QString path;
    // Empty: the page came without an ETag and is asked for in full.
    QByteArray etag;
    int count = 0;
    // The organisations page: each item's organisation id, in order.
    QList<qint64> orgIds;
    // The X-GitHub-SSO partial results the page came with, if any.
    std::optional<QList<qint64>> ssoPartial;
    // A repositories page: the owners that are organisations, in order
    // without repeats (a token that cannot list organisations finds them here).
    // "= {}": brace lists that end before it stay free of missing-initializer warnings.
    QStringList orgOwners = {};
    friend bool operator==(const Page &, const Page &) = default;
};

// What the saved items were built with.
struct Binding {
    QString apiBase;
    QString webBase;
    // GitHubClient::itemDerivation when they were built.
    int derivation = 0;
    friend bool operator==(const Binding &, const Binding &) = default;
};

// $XDG_CACHE_HOME/velkarin/velkarin.etags: beside Cache::filePath().
QString filePath();
// Beside Cache::filePath(accountId): "velkarin.etags" for the account
// "default", "velkarin-<accountId>.etags" for any other.
QString filePath(const QString &accountId);
// Beside Cache::starredFilePath(accountId), for its pages:
// "velkarin.starred-etags" for the account "default",
// "velkarin-<accountId>.starred-etags" for any other.
QString starredFilePath(const QString &accountId);

// An ETag we may send back in a header: visible ASCII only, and short.
bool isSendable(const QByteArray &etag);

// The pages saved with `catalogue` under `binding`; empty when there are
// none, they were saved with another catalogue or binding, or the file is
// damaged, a link, another user's or not private (0600) in any way.
QList<Page> load(const Items &catalogue, const Binding &binding);
// The same, from the file at `path`; the forms without one use filePath().
QList<Page> load(const QString &path, const Items &catalogue, const Binding &binding);

// Saves `pages` as those of `catalogue` (the one just saved to the cache),
// atomically; a failure only costs the next sync its 304s.
void save(const QList<Page> &pages, const Items &catalogue, const Binding &binding);
void save(const QString &path, const QList<Page> &pages, const Items &catalogue, const Binding &binding);

// Forgets them (the cache was not written, or was cleared).
void remove();
void remove(const QString &path);

} // namespace PageValidators

} // namespace velkarin
