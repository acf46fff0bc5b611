#include "launcher/LauncherService.h"

#include "core/ItemUrl.h"
#include "launcher/CliSearchAdaptor.h"
#include "launcher/GnomeSearchProvider.h"
#include "launcher/KRunnerAdaptor.h"

#include <QLoggingCategory>

namespace velkarin {

namespace {

Q_LOGGING_CATEGORY(lcLauncher, "velkarin.launcher", QtWarningMsg)

} // namespace

LauncherService::LauncherService(Hooks hooks, QObject *parent)
    : QObject(parent), m_hooks(std::move(hooks))
{
    new GnomeSearchProvider(this);
    new KRunnerAdaptor(this);
    new CliSearchAdaptor(this);
}

QString LauncherService::objectPath()
{
    return QStringLiteral("/org/velkarin/Velkarin/Search");
}

void LauncherService::registerOn(QDBusConnection bus)
{
    if (!bus.registerObject(objectPath(), this, QDBusConnection::ExportAdaptors))
        qCWarning(lcLauncher, "Velkarin: the launchers' search is not on the session bus (%s is taken or there "
                              "is no bus)",
                  qUtf8Printable(objectPath()));
}

QList<LauncherQuery::Match> LauncherService::rank(const QString &query) const
{
    return LauncherQuery::rank(m_hooks.catalogue(), query, sites());
}

QList<LauncherQuery::Match> LauncherService::list(const QString &query) const
{
    return LauncherQuery::list(m_hooks.catalogue(), query, sites());
}

const Item *LauncherService::find(const QString &url) const
{
    const Items &items = m_hooks.catalogue().items();
    const auto it = std::find_if(items.begin(), items.end(), [&url](const Item &item) { return item.url() == url; });
    return it == items.end() ? nullptr : &*it;
}

bool LauncherService::openItem(const QString &url)
{
    return find(url) && openPage(url);
}

bool LauncherService::openPage(const QString &url)
{
    if (url.size() > LauncherQuery::maxUrlLength)
        return false;
    const QUrl page(url, QUrl::StrictMode);
    if (!sites().baseFor(page))
        return false;
    m_hooks.open(page);
    return true;
}

bool LauncherService::openItemPage(const QString &url, ItemLinks::Page page)
{
    const Item *item = find(url);
    if (!item)
        return false;
    const std::optional<QUrl> target = ItemLinks::page(*item, page, sites().baseOf(*item));
    return target && openPage(target->toString(QUrl::FullyEncoded));
}

bool LauncherService::copyUrl(const QString &url)
{
    if (!find(url))
        return false;
    m_hooks.copy(url);
    return true;
}

void LauncherService::showPanel(const QString &query)
{
    m_hooks.showPanel(LauncherQuery::capped(query));
}

} // namespace velkarin
