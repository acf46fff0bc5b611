/*
 * Subscribes to logind's sleep signal on the system bus and passes on just the waking half of it
 * as resumed().
 */
#include "platform/ResumeFromSleep.h"

#include <QDBusConnection>

namespace velkarin {

ResumeFromSleep::ResumeFromSleep(QObject *parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    m_watching = bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                             QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                             this, SLOT(prepareForSleep(bool)));
}

void ResumeFromSleep::prepareForSleep(bool sleeping)
{
    // True comes before the sleep and is dropped; false comes after waking.
    if (!sleeping)
        Q_EMIT resumed();
}

} // namespace velkarin
