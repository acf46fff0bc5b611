#include "app/AccountSync.h"

#include "core/Logging.h"
#include "github/PageValidators.h"

#include <QFile>

namespace velkarin {

AccountSync::AccountSync(Account account, GitHubClient::Timeouts timeouts, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_account(std::move(account))
    , m_scheduler(clock)
    , m_client(m_account.endpoints(), timeouts)
{
}

void AccountSync::setItems(Items items)
{
    for (Item &item : items) {
        if (item.account() != m_account.id)
            item = item.withAccount(m_account.id);
    }
    m_items = std::move(items);
}

SyncTarget AccountSync::target() const
{
    return SyncTarget{m_account.keyringSlot(), cachePath(), PageValidators::filePath(m_account.id), m_account.login};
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
    if (!m_items.isEmpty() && m_cacheStamp) {
        m_status.setCatalogueTime(m_cacheStamp->modified());
        m_scheduler.setCatalogueTime(m_cacheStamp->modified());
    }
}

void AccountSync::endRun()
{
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
    if (!QFile::remove(path) && Cache::stamp(path))
        static_cast<void>(Cache::save(path, {})); // save() logs a failure
    PageValidators::remove(PageValidators::filePath(m_account.id));
    m_cacheStamp = Cache::stamp(path);
}

} // namespace velkarin
