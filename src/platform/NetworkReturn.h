#pragma once

#include <QObject>

namespace velkarin {

// Tells when the network comes back after it was gone, from Qt's network
// information (NetworkManager's backend on Linux). Where no backend loads
// (no NetworkManager), it never says anything.
class NetworkReturn : public QObject
{
    Q_OBJECT
public:
    explicit NetworkReturn(QObject *parent = nullptr);

    // Whether a backend reports reachability here.
    bool isWatching() const { return m_watching; }

Q_SIGNALS:
    // Online again after having been anything less.
    void returned();

private:
    bool m_watching = false;
    bool m_online = true;
};

} // namespace velkarin
