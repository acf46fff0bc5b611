#include "launcher/CliSearchAdaptor.h"

#include "launcher/LauncherService.h"
#include "launcher/SearchRecord.h"

#include <QDBusMetaType>

namespace velkarin {

CliSearchAdaptor::CliSearchAdaptor(LauncherService *service)
    : QDBusAbstractAdaptor(service), m_service(service)
{
    qDBusRegisterMetaType<QList<QVariantMap>>();
}

QList<QVariantMap> CliSearchAdaptor::Search(const QString &query)
{
    QList<QVariantMap> records;
    const Sites sites = m_service->sites();
    for (const LauncherQuery::Match &match : m_service->list(query))
        records.append(SearchRecord::fromItem(match.item, sites).toMap());
    return records;
}

bool CliSearchAdaptor::Open(const QString &url)
{
    return m_service->openPage(url);
}

} // namespace velkarin
