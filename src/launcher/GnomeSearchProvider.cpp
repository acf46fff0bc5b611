#include "launcher/GnomeSearchProvider.h"

#include "BuildConfig.h"
#include "launcher/LauncherService.h"

#include <QDBusMetaType>

using namespace Qt::StringLiterals;

namespace velkarin {

GnomeSearchProvider::GnomeSearchProvider(LauncherService *service)
    : QDBusAbstractAdaptor(service), m_service(service)
{
    qDBusRegisterMetaType<QList<QVariantMap>>();
}

QString GnomeSearchProvider::iconName(bool organisation)
{
    return QString::fromUtf8(build::appId) + (organisation ? u"-org"_s : u"-repo"_s);
}

QStringList GnomeSearchProvider::resultSet(const QStringList &terms) const
{
    QStringList ids;
    for (const LauncherQuery::Match &match : m_service->rank(LauncherQuery::fromTerms(terms))) {
        if (ids.size() == maxResults)
            break;
        ids << match.item.url();
    }
    return ids;
}

QStringList GnomeSearchProvider::GetInitialResultSet(const QStringList &terms)
{
    return resultSet(terms);
}

QStringList GnomeSearchProvider::GetSubsearchResultSet(const QStringList &previousResults, const QStringList &terms)
{
    // Ranked afresh: the earlier set was cut at maxResults, and a longer query
    // may bring up items that were below the cut.
    Q_UNUSED(previousResults);
    return resultSet(terms);
}

QList<QVariantMap> GnomeSearchProvider::GetResultMetas(const QStringList &identifiers)
{
    QList<QVariantMap> metas;
    // Shell asks for the ids it got from us; a caller sending more is looked at no further.
    for (const QString &id : identifiers.mid(0, maxResults)) {
        const Item *item = m_service->find(id);
        if (!item)
            continue;
        const bool organisation = item->kind() == Kind::Org;
        metas.append(QVariantMap{
            {u"id"_s, id},
            {u"name"_s, LauncherQuery::oneLine(item->title(), LauncherQuery::maxTitleLength)},
            {u"description"_s, LauncherQuery::oneLine(item->subtitle(), LauncherQuery::maxSubtitleLength)},
            {u"gicon"_s, iconName(organisation)},
        });
    }
    return metas;
}

void GnomeSearchProvider::ActivateResult(const QString &identifier, const QStringList &terms, uint timestamp)
{
    Q_UNUSED(terms);
    Q_UNUSED(timestamp);
    m_service->openItem(identifier);
}

void GnomeSearchProvider::LaunchSearch(const QStringList &terms, uint timestamp)
{
    Q_UNUSED(timestamp);
    m_service->showPanel(LauncherQuery::fromTerms(terms));
}

} // namespace velkarin
