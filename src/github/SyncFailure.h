#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <exception>
#include <optional>

namespace velkarin {

// Why a sync brought no catalogue, sorted into what a user can act on, with
// the words to say it. Built from what GitHubClient::sync threw.
class SyncFailure
{
public:
    enum class Kind {
        NoToken, // nothing to sync with
        Offline, // no network, or the host name does not resolve
        Unreachable, // the network is there but GitHub (or the proxy) is not
        TimedOut,
        Certificate, // TLS: the server's certificate was refused
        HttpStatus, // see httpStatus()
        Unauthorized, // 401: the token was refused
        Malformed, // an answer that is not HTTP, not the expected records, or far too large
        Redirected, // to another site, or in a loop
        KeyringLocked,
        KeyringUnreachable,
        RateLimited, // GitHub asked us to send nothing for a while; see wait()
        ProxyUnreachable, // the proxy refused, dropped or did not resolve; see proxy()
        ProxyAuthentication, // the proxy asks for a password (407)
        Other,
    };

    static SyncFailure from(std::exception_ptr error);
    explicit SyncFailure(Kind kind, int httpStatus = 0, QString detail = {});
    static SyncFailure rateLimited(int httpStatus, std::chrono::seconds wait);
    static SyncFailure proxyUnreachable(QString proxy, QString detail);
    // Unauthorized because the token expired at `at`.
    static SyncFailure expired(QDateTime at);

    Kind kind() const { return m_kind; }
    int httpStatus() const { return m_httpStatus; }
    // RateLimited: how long from the failure nothing may be sent.
    std::chrono::seconds wait() const { return m_wait; }
    // ProxyUnreachable: "HOST:PORT" of the proxy, never its credentials.
    const QString &proxy() const { return m_proxy; }
    // Unauthorized: when the token expired, if that is why GitHub refused it.
    bool expired() const { return m_expiredAt.has_value(); }
    const std::optional<QDateTime> &expiredAt() const { return m_expiredAt; }
    // A failure that may pass by itself: trying again later is worth it.
    bool mayPass() const;

    // A few words that start a line: "Offline", "GitHub answered 502".
    QString headline() const;
    // The reason in a sentence's tail: "no network connection", "GitHub answered 502".
    QString reason() const;
    // reason() with what a bug report needs (error codes, the record at fault).
    // Built from our own texts and numbers only: never from what the server
    // sent, and never with the token.
    QString logLine() const;

    friend bool operator==(const SyncFailure &a, const SyncFailure &b)
    {
        return a.m_kind == b.m_kind && a.m_httpStatus == b.m_httpStatus;
    }

private:
    Kind m_kind;
    int m_httpStatus;
    QString m_detail;
    std::chrono::seconds m_wait{0};
    QString m_proxy;
    std::optional<QDateTime> m_expiredAt;
};

} // namespace velkarin
