#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace velkarin {

// The two GitHub base URLs (REST API and web pages) the client works with.
// The app and the tests resolve them here, so the rules live in one place.
class GitHubEndpoints
{
public:
    // Texts as given, minus trailing slashes. Nothing is refused here;
    // check isUsable() (the client does before sending anything).
    GitHubEndpoints(QString apiBase, QString webBase);

    // Build settings, each overridden by VELKARIN_GITHUB_API_URL /
    // VELKARIN_GITHUB_WEB_URL when that variable is set and not empty.
    static GitHubEndpoints fromEnvironment(const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

    const QString &apiBase() const { return m_apiBase; }
    const QString &webBase() const { return m_webBase; }

    // Both bases are acceptable (see isAcceptableBase).
    bool isUsable() const;
    // Why not, in words fit for a log line; empty when usable.
    QString problem() const;

    // A valid absolute URL with a host and no query, fragment or user info, whose
    // scheme is https, or http when the host is loopback (127.0.0.0/8, ::1,
    // localhost): the token must never travel in the clear.
    static bool isAcceptableBase(const QString &base);

private:
    // Why `base` is refused, in words that never repeat its user info; empty when accepted.
    static QString refusal(const QString &base);

    QString m_apiBase;
    QString m_webBase;
};

} // namespace velkarin
