#pragma once

#include <QNetworkReply>
#include <QString>

#include <exception>
#include <string>

namespace velkarin {

// The transfer itself failed: no connection, TLS failure, a refused redirect,
// a dropped connection or the time-out. Passed through the sync unchanged.
class TransportError : public std::exception
{
public:
    TransportError(QNetworkReply::NetworkError code, QString message, bool timedOut = false);
    // The same, through this proxy ("HOST:PORT"; never its credentials).
    TransportError withProxy(QString proxy) const;

    QNetworkReply::NetworkError code() const noexcept { return m_code; }
    bool timedOut() const noexcept { return m_timedOut; }
    // Qt's description; it may name the URL but never carries request headers.
    const QString &message() const noexcept { return m_message; }
    const QString &proxy() const noexcept { return m_proxy; }

    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QNetworkReply::NetworkError m_code;
    QString m_message;
    bool m_timedOut;
    QString m_proxy;
    std::string m_what;
};

} // namespace velkarin
