#include "github/TransportError.h"

namespace velkarin {

TransportError::TransportError(QNetworkReply::NetworkError code, QString message, bool timedOut)
    : m_code(code), m_message(std::move(message)), m_timedOut(timedOut), m_what(m_message.toStdString())
{
}

TransportError TransportError::withProxy(QString proxy) const
{
    TransportError error(*this);
    error.m_proxy = std::move(proxy);
    return error;
}

} // namespace velkarin
