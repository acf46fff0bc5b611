#pragma once

#include <QDBusAbstractAdaptor>

namespace velkarin {

class SingleInstance;

// What the running instance exports on the bus: Toggle() and Show().
class SingleInstanceAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.velkarin.Velkarin")

public:
    explicit SingleInstanceAdaptor(SingleInstance *parent);

public Q_SLOTS:
    void Toggle();
    void Show();

private:
    SingleInstance *m_instance;
};

} // namespace velkarin
