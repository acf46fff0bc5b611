#include "github/TransportError.h"

namespace velkarin {

TransportError::TransportError(QNetworkReply::NetworkError code, QString message, bool timedOut)
    : m_code(code), m_message(std::move(message)), m_timedOut(timedOut), m_what(m_message.toStdString())
{
}

} // namespace velkarin
