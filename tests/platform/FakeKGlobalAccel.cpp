#include "FakeKGlobalAccel.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>

// One key sequence on the wire: a structure of its key codes.
QDBusArgument &operator<<(QDBusArgument &argument, const FakeKGlobalAccel::KeySequence &sequence)
{
    argument.beginStructure();
    argument << sequence.codes;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, FakeKGlobalAccel::KeySequence &sequence)
{
    argument.beginStructure();
    argument >> sequence.codes;
    argument.endStructure();
    return argument;
}

FakeKGlobalAccel::FakeKGlobalAccel(std::optional<Component> component, QObject *parent)
    : QDBusVirtualObject(parent), m_component(std::move(component))
{
    qDBusRegisterMetaType<KeySequence>();
    qDBusRegisterMetaType<QList<KeySequence>>();
}

bool FakeKGlobalAccel::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (message.interface() != QLatin1String("org.kde.KGlobalAccel"))
        return false;
    if (message.member() == QLatin1String("getComponent")) {
        const QString name = message.arguments().value(0).toString();
        if (!m_component || m_component->name != name) {
            connection.send(message.createErrorReply(QStringLiteral("org.kde.kglobalaccel.NoSuchComponent"),
                                                     QStringLiteral("The component '%1' doesn't exist.").arg(name)));
            return true;
        }
        QString path = name;
        for (QChar &c : path)
            if (!c.isLetterOrNumber())
                c = QLatin1Char('_');
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(QStringLiteral("/component/") + path))));
        return true;
    }
    if (message.member() == QLatin1String("shortcutKeys")) {
        const QStringList actionId = message.arguments().value(0).toStringList();
        // The daemon finds an action only by all four parts of its id.
        const bool known = m_component && actionId.size() == 4 && actionId.at(0) == m_component->name
            && actionId.at(1) == m_component->action;
        QList<KeySequence> sequences;
        if (known)
            for (const QList<int> &codes : std::as_const(m_component->keys))
                sequences.append({codes});
        connection.send(message.createReply(QVariant::fromValue(sequences)));
        return true;
    }
    return false;
}

QString FakeKGlobalAccel::introspect(const QString &) const
{
    return {};
}
