#pragma once

#include <QByteArray>
#include <QMetaObject>

class QNetworkReply;

namespace velkarin {

// Drains a reply as it arrives, so no more than `limit` bytes (plus Qt's read
// buffer) are ever held, and aborts the transfer once the body outgrows that;
// a declared length over the limit is refused before any of it is read.
// Disconnects before the reply's deferred deletion, when the frame holding
// this reader is gone.
class BoundedReader
{
public:
    BoundedReader(QNetworkReply *reply, qint64 limit);
    ~BoundedReader();
    BoundedReader(const BoundedReader &) = delete;
    BoundedReader &operator=(const BoundedReader &) = delete;

    // Reads what has arrived; call once more after the reply finished.
    void drain();
    bool tooLarge() const { return m_tooLarge; }
    QByteArray takeBody() { return std::move(m_body); }

private:
    void refuse();

    QNetworkReply *m_reply;
    qint64 m_limit;
    QByteArray m_body;
    bool m_tooLarge = false;
    QMetaObject::Connection m_connections[2];
};

} // namespace velkarin
