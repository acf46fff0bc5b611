#include "github/SyncFailure.h"

#include "github/DecodeError.h"
#include "github/GHError.h"
#include "github/TokenIdentity.h"
#include "github/TransportError.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace velkarin {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("SyncFailure", text);
}

SyncFailure::Kind transportKind(const TransportError &error)
{
    using K = SyncFailure::Kind;
    if (error.timedOut())
        return K::TimedOut;
    switch (error.code()) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return K::Offline;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
        return K::Unreachable;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::UnknownProxyError:
        return K::ProxyUnreachable;
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return K::ProxyAuthentication;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return K::TimedOut;
    case QNetworkReply::SslHandshakeFailedError:
        return K::Certificate;
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::TooManyRedirectsError:
        return K::Redirected;
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return K::Malformed;
    default:
        return K::Other;
    }
}

} // namespace

SyncFailure::SyncFailure(Kind kind, int httpStatus, QString detail)
    : m_kind(kind), m_httpStatus(httpStatus), m_detail(std::move(detail))
{
}

SyncFailure SyncFailure::rateLimited(int httpStatus, std::chrono::seconds wait)
{
    SyncFailure failure(Kind::RateLimited, httpStatus, u"retry in %1 s"_s.arg(wait.count()));
    failure.m_wait = wait;
    return failure;
}

SyncFailure SyncFailure::proxyUnreachable(QString proxy, QString detail)
{
    SyncFailure failure(Kind::ProxyUnreachable, 0, std::move(detail));
    failure.m_proxy = std::move(proxy);
    return failure;
}

SyncFailure SyncFailure::expired(QDateTime at)
{
    SyncFailure failure(Kind::Unauthorized, 401);
    failure.m_expiredAt = std::move(at);
    return failure;
}

bool SyncFailure::mayPass() const
{
    switch (m_kind) {
    case Kind::Offline:
    case Kind::Unreachable:
    case Kind::TimedOut:
    case Kind::ProxyUnreachable:
        return true;
    case Kind::HttpStatus:
        return m_httpStatus >= 500 && m_httpStatus <= 599;
    default:
        return false;
    }
}

SyncFailure SyncFailure::from(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const GHError &e) {
        switch (e.errorCase()) {
        case GHError::Case::Status: return SyncFailure(Kind::HttpStatus, e.httpStatus());
        case GHError::Case::NoToken: return SyncFailure(Kind::NoToken);
        case GHError::Case::Unauthorized:
            return e.expiredAt() ? expired(*e.expiredAt()) : SyncFailure(Kind::Unauthorized, 401);
        case GHError::Case::Network: return SyncFailure(Kind::Malformed, 0, u"not an HTTP answer"_s);
        case GHError::Case::KeyringLocked: return SyncFailure(Kind::KeyringLocked);
        case GHError::Case::KeyringUnreachable: return SyncFailure(Kind::KeyringUnreachable);
        case GHError::Case::RateLimited: return rateLimited(e.httpStatus(), e.wait());
        case GHError::Case::Abandoned: return SyncFailure(Kind::Other, 0, u"abandoned"_s);
        }
    } catch (const TransportError &e) {
        Kind kind = transportKind(e);
        const QString detail = u"network error %1"_s.arg(int(e.code()));
        // No connection through a proxy: the proxy is what could not be reached.
        if (!e.proxy().isEmpty() && (kind == Kind::Offline || kind == Kind::Unreachable))
            kind = Kind::ProxyUnreachable;
        if (kind == Kind::ProxyUnreachable)
            return proxyUnreachable(e.proxy(), detail);
        return SyncFailure(kind, 0, detail);
    } catch (const DecodeError &e) {
        return SyncFailure(Kind::Malformed, 0, e.message());
    } catch (...) {
    }
    return SyncFailure(Kind::Other);
}

QString SyncFailure::headline() const
{
    switch (m_kind) {
    case Kind::NoToken: return tr("No GitHub token");
    case Kind::Offline: return tr("Offline");
    case Kind::Unreachable: return tr("GitHub unreachable");
    case Kind::TimedOut: return tr("GitHub timed out");
    case Kind::Certificate: return tr("Certificate refused");
    case Kind::HttpStatus: return tr("GitHub answered %1").arg(m_httpStatus);
    case Kind::Unauthorized: return m_expiredAt ? tr("Token expired") : tr("Token refused");
    case Kind::Malformed: return tr("Unreadable answer");
    case Kind::Redirected: return tr("Redirect refused");
    case Kind::KeyringLocked: return tr("Keyring locked");
    case Kind::KeyringUnreachable: return tr("Keyring not answering");
    case Kind::RateLimited: return tr("GitHub rate limit");
    case Kind::ProxyUnreachable:
        return m_proxy.isEmpty() ? tr("Proxy unreachable") : tr("Proxy unreachable (%1)").arg(m_proxy);
    case Kind::ProxyAuthentication: return tr("The proxy asks for a password");
    case Kind::Other: break;
    }
    return tr("Refresh failed");
}

QString SyncFailure::reason() const
{
    switch (m_kind) {
    case Kind::NoToken: return tr("no GitHub token is set");
    case Kind::Offline: return tr("no network connection");
    case Kind::Unreachable: return tr("GitHub could not be reached");
    case Kind::TimedOut: return tr("GitHub did not answer in time");
    case Kind::Certificate: return tr("GitHub's certificate was not accepted");
    case Kind::HttpStatus: return tr("GitHub answered %1").arg(m_httpStatus);
    case Kind::Unauthorized:
        return m_expiredAt ? tr("the token expired on %1").arg(TokenIdentity::dateText(*m_expiredAt))
                           : tr("GitHub refused the token (401)");
    case Kind::Malformed: return tr("GitHub's answer could not be read");
    case Kind::Redirected: return tr("GitHub redirected to another site");
    case Kind::KeyringLocked: return tr("the keyring is locked");
    case Kind::KeyringUnreachable: return tr("the keyring did not answer");
    case Kind::RateLimited: return tr("GitHub's rate limit was reached (%1)").arg(m_httpStatus);
    case Kind::ProxyUnreachable:
        return m_proxy.isEmpty() ? tr("the proxy could not be reached") : tr("the proxy %1 could not be reached").arg(m_proxy);
    case Kind::ProxyAuthentication: return tr("the proxy asks for a password (407)");
    case Kind::Other: break;
    }
    return tr("an unexpected error");
}

QString SyncFailure::logLine() const
{
    return m_detail.isEmpty() ? reason() : reason() + u" ("_s + m_detail + u')';
}

} // namespace velkarin
