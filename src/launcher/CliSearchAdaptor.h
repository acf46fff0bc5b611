#pragma once

#include <QDBusAbstractAdaptor>
#include <QVariantMap>

namespace velkarin {

class LauncherService;

// What `velkarin --search` and `velkarin --open` ask the running instance.
class CliSearchAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.velkarin.Velkarin.Search")

public:
    explicit CliSearchAdaptor(LauncherService *service);

public Q_SLOTS:
    // One map per result: title, owner, url (strings), kind ("repo" or "org"), private (bool).
    QList<QVariantMap> Search(const QString &query);
    // Opens a page under the panel's rule; false when refused.
    bool Open(const QString &url);

private:
    LauncherService *m_service;
};

} // namespace velkarin
