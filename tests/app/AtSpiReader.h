#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QStringList>

namespace velkarin::test {

// Reads applications the way a screen reader does, over the session's
// accessibility (AT-SPI) bus: what Orca would read out of a window is what a
// user sees in it.
class AtSpiReader
{
public:
    // Turns accessibility on for the session, as GNOME's and KDE's settings
    // do, and starts the registry so applications started later join it.
    // Check isConnected().
    AtSpiReader()
    {
        QDBusConnection session = QDBusConnection::sessionBus();
        // A plain call: QDBusInterface would introspect, and Qt keeps what it learns until exit.
        const QDBusReply<QString> address = session.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
            QStringLiteral("GetAddress")), QDBus::Block, 5000);
        if (!address.isValid())
            return;
        QDBusMessage enable = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
                                                             QStringLiteral("/org/a11y/bus"),
                                                             QStringLiteral("org.freedesktop.DBus.Properties"),
                                                             QStringLiteral("Set"));
        enable.setArguments({QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"),
                             QVariant::fromValue(QDBusVariant(true))});
        session.call(enable, QDBus::Block, 5000);
        m_bus = QDBusConnection::connectToBus(address.value(), QStringLiteral("velkarin-test-atspi"));
        children(QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root"));
    }
    ~AtSpiReader() { QDBusConnection::disconnectFromBus(QStringLiteral("velkarin-test-atspi")); }

    bool isConnected() const { return m_bus.isConnected(); }

    // The accessible names of everything the registry's applications show,
    // depth first (hidden windows included: callers look for what they expect).
    QStringList names() const
    {
        QStringList out;
        for (const auto &[service, path] : children(QStringLiteral("org.a11y.atspi.Registry"),
                                                    QStringLiteral("/org/a11y/atspi/accessible/root")))
            collect(service, path, out, 0);
        return out;
    }

private:
    using Ref = std::pair<QString, QString>;

    QList<Ref> children(const QString &service, const QString &path) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.a11y.atspi.Accessible"),
                                                           QStringLiteral("GetChildren"));
        const QDBusMessage reply = m_bus.call(call, QDBus::Block, 5000);
        QList<Ref> refs;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return refs;
        const QDBusArgument argument = reply.arguments().first().value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            QString name;
            QDBusObjectPath object;
            argument.beginStructure();
            argument >> name >> object;
            argument.endStructure();
            refs.append({name, object.path()});
        }
        argument.endArray();
        return refs;
    }

    QString name(const QString &service, const QString &path) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path,
                                                           QStringLiteral("org.freedesktop.DBus.Properties"),
                                                           QStringLiteral("Get"));
        call.setArguments({QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")});
        const QDBusMessage reply = m_bus.call(call, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant().toString();
    }

    void collect(const QString &service, const QString &path, QStringList &out, int depth) const
    {
        if (depth > 20)
            return;
        const QString own = name(service, path);
        if (!own.isEmpty())
            out << own;
        for (const auto &[childService, childPath] : children(service, path))
            collect(childService, childPath, out, depth + 1);
    }

    QDBusConnection m_bus{QString()};
};

} // namespace velkarin::test
