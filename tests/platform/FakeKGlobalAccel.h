#pragma once

#include <QDBusVirtualObject>
#include <QList>
#include <QString>

#include <optional>

// A stand-in for Plasma's shortcut daemon (org.kde.kglobalaccel) that knows
// one component, or none: getComponent answers its path or NoSuchComponent,
// and shortcutKeys answers the keys of that component's action as the daemon
// does, a list of key sequences of four key codes each, 0 for none (a(ai)),
// and an empty list for an action it does not know.
class FakeKGlobalAccel : public QDBusVirtualObject
{
    Q_OBJECT

public:
    struct KeySequence
    {
        QList<int> codes;
    };
    struct Component
    {
        QString name;
        QString action;
        QList<QList<int>> keys;
    };

    explicit FakeKGlobalAccel(std::optional<Component> component, QObject *parent = nullptr);

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;
    QString introspect(const QString &path) const override;

private:
    std::optional<Component> m_component;
};

Q_DECLARE_METATYPE(FakeKGlobalAccel::KeySequence)
