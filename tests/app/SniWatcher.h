#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QStringList>

namespace velkarin::test {

// A StatusNotifierWatcher with one host (its owner) registered: the tray of
// KDE Plasma, GNOME's AppIndicator extension or waybar, as an item sees it.
// Qt reads its properties through introspection, which QtDBus generates
// from this class.
class SniWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    static inline const QString service = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString path = QStringLiteral("/StatusNotifierWatcher");

    QStringList registeredItems() const { return m_items; }
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

    // The bus name and object path of the first item that registered.
    QString itemService;
    QString itemPath;

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
    {
        // The argument is a bus name (the object then sits at the usual path) or a path.
        const bool isPath = service.startsWith(u'/');
        const QString busName = isPath ? message.service() : service;
        const QString path = isPath ? service : QStringLiteral("/StatusNotifierItem");
        if (itemService.isEmpty()) {
            itemService = busName;
            itemPath = path;
        }
        m_items << busName + path;
        Q_EMIT StatusNotifierItemRegistered(busName + path);
    }
    void RegisterStatusNotifierHost(const QString &) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString &item);
    void StatusNotifierItemUnregistered(const QString &item);
    void StatusNotifierHostRegistered();

private:
    QStringList m_items;
};

} // namespace velkarin::test
