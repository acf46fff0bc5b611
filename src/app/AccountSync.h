#pragma once

#include "accounts/Account.h"
#include "core/Cache.h"
#include "github/CatalogueStatus.h"
#include "github/GitHubClient.h"
#include "github/SyncTarget.h"
#include "github/TokenIdentity.h"
#include "sync/SyncScheduler.h"

#include <QObject>

#include <optional>

namespace velkarin {

class Clock;

// One account as the application runs it: its client, its sync scheduling
// (its own back-off, rate limit and token generations), what its last sync
// said, and its block of the catalogue with the cache file it came from.
class AccountSync : public QObject
{
    Q_OBJECT

public:
    AccountSync(Account account, GitHubClient::Timeouts timeouts, Clock &clock, QObject *parent = nullptr);

    const Account &account() const { return m_account; }
    // The same account, with what was learnt of it (its login).
    void setAccount(Account account) { m_account = std::move(account); }
    GitHubClient &client() { return m_client; }
    SyncScheduler &scheduler() { return m_scheduler; }
    const SyncScheduler &scheduler() const { return m_scheduler; }
    CatalogueStatus &status() { return m_status; }
    const CatalogueStatus &status() const { return m_status; }

    // This account's items, in its catalogue's order, each marked with the
    // account once here: the merged catalogue shares them, and holds no copy.
    const Items &items() const { return m_items; }
    void setItems(Items items);
    // The repositories the account starred (when the settings include them), marked likewise.
    const Items &starred() const { return m_starred; }
    void setStarred(Items items);
    bool hasToken() const { return m_hasToken; }
    void setHasToken(bool hasToken) { m_hasToken = hasToken; }

    // Where its sync reads the token and keeps the catalogue and the ETags;
    // `withStarred` adds the starred repositories' files, which the sync then lists.
    SyncTarget target(bool withStarred = false) const;
    QString cachePath() const;

    // The items from this account's cache file; their time becomes the catalogue's.
    void reloadCache();
    // Another program (another session's instance) wrote the cache file since it was read.
    bool cacheChanged() const { return Cache::stamp(cachePath()) != m_cacheStamp; }
    // The sync has just written the file: it holds nothing newer.
    void noteCacheWritten() { m_cacheStamp = Cache::stamp(cachePath()); }
    // Deletes the cache file (empties it when it cannot be) and the ETags, the starred ones' too.
    void forgetSaved();
    // The starred repositories from their file, or forgotten with their files.
    void reloadStarred();
    void forgetStarred();

    // What the last sync learnt of the token: its kind and expiry.
    const TokenIdentity &identity() const { return m_identity; }
    void setIdentity(TokenIdentity identity) { m_identity = std::move(identity); }

    // A sync of this account is awaiting GitHub: the object must outlive it.
    void beginRun() { ++m_running; }
    // The sync ended; a retired account is deleted once none runs.
    void endRun();
    // Removed from the list: deleted once no sync of it runs (at once when none does).
    bool isRetired() const { return m_retired; }
    void retire();

private:
    Account m_account;
    SyncScheduler m_scheduler;
    GitHubClient m_client;
    CatalogueStatus m_status;
    Items m_items;
    Items m_starred;
    std::optional<Cache::Stamp> m_cacheStamp;
    TokenIdentity m_identity;
    int m_running = 0;
    bool m_hasToken = false;
    bool m_retired = false;
};

} // namespace velkarin
