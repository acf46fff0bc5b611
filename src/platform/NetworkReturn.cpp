/*
 * Turns Qt's reachability changes into a signal sent only on the step from not online to online.
 */
#include "platform/NetworkReturn.h"

#include <QNetworkInformation>

namespace velkarin {

NetworkReturn::NetworkReturn(QObject *parent) : QObject(parent)
{
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    QNetworkInformation *info = QNetworkInformation::instance();
    if (!info)
        return;
    m_watching = true;
    // The starting state counts: after a start offline, the first connection is reported as a
    // return.
    m_online = info->reachability() == QNetworkInformation::Reachability::Online;
    connect(info, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) {
                const bool online = reachability == QNetworkInformation::Reachability::Online;
                // Compared before m_online is overwritten. A step from Local to Site stays silent.
                const bool back = online && !m_online;
                m_online = online;
                if (back)
                    Q_EMIT returned();
            });
}

} // namespace velkarin
