/*
 * Keeps one account's lists in memory in step with its files, and ends the object's life when the
 * account is removed. The account's id picks the file paths and marks the items, so merging need
 * not mark them again. Deletion goes through retire() and endRun(), whichever finds no sync
 * running.
 */
#include "app/AccountSync.h"

#include "core/Logging.h"
#include "github/PageValidators.h"

#include <QFile>

namespace velkarin {

// The client takes its endpoints from m_account, not from the moved-from argument, so m_account
// must stay declared before m_client.
AccountSync::AccountSync(Account account, GitHubClient::Timeouts timeouts, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_account(std::move(account))
    , m_scheduler(clock)
    , m_client(m_account.endpoints(), timeouts)
{
}

namespace {

Items markedWith(Items items, const QString &account)
{
    for (Item &item : items) {
        if (item.account() != account)
            item = item.withAccount(account);
    }
    return items;
}

// Deletes a saved list; one that cannot be deleted is emptied (save() logs a failure).
void removeOrEmpty(const QString &path)
{
    // QFile::remove() also fails when there is no file; the stamp check keeps that case from
    // creating an empty one.
    if (!QFile::remove(path) && Cache::stamp(path))
        static_cast<void>(Cache::save(path, {}));
}

} // namespace

void AccountSync::setItems(Items items)
{
    m_items = markedWith(std::move(items), m_account.id);
}

void AccountSync::setStarred(Items items)
{
    m_starred = markedWith(std::move(items), m_account.id);
}

SyncTarget AccountSync::target(bool withStarred) const
{
    SyncTarget target{m_account.keyringSlot(), cachePath(), PageValidators::filePath(m_account.id), m_account.login};
    if (withStarred) {
        target.starredCachePath = Cache::starredFilePath(m_account.id);
        target.starredValidatorsPath = PageValidators::starredFilePath(m_account.id);
    }
    return target;
}

QString AccountSync::cachePath() const
{
    return Cache::filePath(m_account.id);
}

void AccountSync::reloadCache()
{
    // Taken first: a write during the read shows as a change at the next look.
    m_cacheStamp = Cache::stamp(cachePath());
    Cache::Loaded cache = Cache::read(cachePath());
    if (cache.state == Cache::Loaded::State::Unusable)
        qCWarning(lcCache, "Velkarin: the saved catalogue is not used (%s); the next sync replaces it",
                  qUtf8Printable(cache.problem));
    setItems(std::move(cache.items));
    // With no items or no stamp, a time set earlier stays.
    if (!m_items.isEmpty() && m_cacheStamp) {
        m_status.setCatalogueTime(m_cacheStamp->modified());
        m_scheduler.setCatalogueTime(m_cacheStamp->modified());
    }
}

void AccountSync::endRun()
{
    // Each call must match one beginRun(). Retired with two syncs running, the first end leaves 1
    // and the second reaches 0 and deletes; deleteLater() lets the caller return first.
    if (--m_running == 0 && m_retired)
        deleteLater();
}

void AccountSync::retire()
{
    m_retired = true;
    if (m_running == 0)
        deleteLater();
}

void AccountSync::forgetSaved()
{
    const QString path = cachePath();
    removeOrEmpty(path);
    PageValidators::remove(PageValidators::filePath(m_account.id));
    // Taken after the removal, so cacheChanged() does not report our own deletion. m_items is left
    // alone: runClearToken() empties it itself.
    m_cacheStamp = Cache::stamp(path);
    forgetStarred();
}

void AccountSync::reloadStarred()
{
    setStarred(Cache::load(Cache::starredFilePath(m_account.id)));
}

void AccountSync::forgetStarred()
{
    // The merged catalogue still shows these until the caller rebuilds it, as setPreferences()
    // does.
    m_starred.clear();
    removeOrEmpty(Cache::starredFilePath(m_account.id));
    PageValidators::remove(PageValidators::starredFilePath(m_account.id));
}

} // namespace velkarin
