#include "github/BoundedReader.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

namespace velkarin {

namespace {

// How much Qt may hold for us before it stops reading from the socket.
constexpr qint64 readBufferBytes = 256 * 1024;

} // namespace

BoundedReader::BoundedReader(QNetworkReply *reply, qint64 limit) : m_reply(reply), m_limit(limit)
{
    // Without a limit Qt reads the socket as fast as it can, whatever we drain.
    m_reply->setReadBufferSize(readBufferBytes);
    m_connections[0] = QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > m_limit)
            refuse();
    });
    m_connections[1] = QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] { drain(); });
}

BoundedReader::~BoundedReader()
{
    for (const auto &connection : m_connections)
        QObject::disconnect(connection);
}

void BoundedReader::drain()
{
    while (!m_tooLarge && m_reply->bytesAvailable() > 0) {
        const qint64 room = m_limit - m_body.size();
        // One byte past the limit is enough to know it is too large.
        m_body.append(m_reply->read(std::min(m_reply->bytesAvailable(), room + 1)));
        if (m_body.size() > m_limit)
            refuse();
    }
}

void BoundedReader::refuse()
{
    if (m_tooLarge)
        return;
    m_tooLarge = true;
    m_body = QByteArray();
    m_reply->abort();
}

} // namespace velkarin
