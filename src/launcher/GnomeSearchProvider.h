#pragma once

#include <QDBusAbstractAdaptor>
#include <QStringList>
#include <QVariantMap>

namespace velkarin {

class LauncherService;

// GNOME Shell's search provider interface (Activities overview: Super, then
// type). Result ids are item URLs.
class GnomeSearchProvider : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell.SearchProvider2")

public:
    explicit GnomeSearchProvider(LauncherService *service);

    // Shell shows a handful; more only costs the bus.
    static constexpr qsizetype maxResults = 20;
    // Icon names of the kinds, installed in the hicolor theme.
    static QString iconName(bool organisation);

public Q_SLOTS:
    QStringList GetInitialResultSet(const QStringList &terms);
    QStringList GetSubsearchResultSet(const QStringList &previousResults, const QStringList &terms);
    QList<QVariantMap> GetResultMetas(const QStringList &identifiers);
    void ActivateResult(const QString &identifier, const QStringList &terms, uint timestamp);
    void LaunchSearch(const QStringList &terms, uint timestamp);

private:
    QStringList resultSet(const QStringList &terms) const;

    LauncherService *m_service;
};

} // namespace velkarin
