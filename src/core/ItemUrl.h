#pragma once

#include <QString>
#include <QUrl>

// The one rule for what an item may open in the browser, whoever asks.
namespace velkarin::ItemUrl {

// Whether `url` may be opened: an absolute http(s) URL without user info,
// on the web base's scheme, host and port. The server's records and the cache
// are outside input, and the panel shows only owner and name, so a row must
// not lead anywhere else (another host, a downgrade to http, or
// "https://github.com@evil.example", whose host is evil.example).
// An empty web base checks the scheme and user info only.
bool isOpenable(const QUrl &url, const QUrl &webBase);

// The web page of an organisation: the login as one path segment, so that no
// character of it can add a query, a fragment or another segment.
QString organisationPage(const QString &webBase, const QString &login);

} // namespace velkarin::ItemUrl
