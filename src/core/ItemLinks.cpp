#include "core/ItemLinks.h"

#include "core/ItemUrl.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velkarin::ItemLinks {

namespace {

// The web base's path without its trailing slash ("" for github.com).
QString basePath(const QUrl &webBase)
{
    QString path = webBase.path(QUrl::FullyEncoded);
    while (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// A name git and a shell both take as it is: only the characters GitHub
// allows, not only dots (a folder's own names), not read as an option, and not
// ending in ".git", which git strips when it names the clone's folder (".git"
// would clone into a folder called ".git").
bool isPlainName(const QString &text)
{
    return !text.isEmpty() && !text.startsWith(u'-') && !text.endsWith(u".git"_s, Qt::CaseInsensitive)
        && std::any_of(text.begin(), text.end(), [](QChar c) { return c != u'.'; })
        && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-'
                   || c == u'_' || c == u'.';
           });
}

// `word` as one word to a POSIX shell: as it is when nothing in it means
// anything to a shell, else in single quotes. The web base's path and host are
// the user's setting, not ours, and may hold "$(", ";", "'" or an IPv6
// address's brackets (a pattern to a shell).
QString shellWord(const QString &word)
{
    const bool plain = !word.isEmpty() && std::all_of(word.begin(), word.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || QStringView(u"@%+=:,./_-").contains(c);
    });
    if (plain)
        return word;
    QString quoted = word;
    quoted.replace(u'\'', u"'\\''"_s);
    return u'\'' + quoted + u'\'';
}

// The item's page with `tail` (already encoded) appended to its path.
std::optional<QUrl> below(const Item &item, const QString &tail, const QUrl &webBase)
{
    QUrl url(item.url(), QUrl::StrictMode);
    url.setPath(url.path(QUrl::FullyEncoded) + tail, QUrl::StrictMode);
    if (!url.isValid() || !ItemUrl::isOpenable(url, webBase))
        return std::nullopt;
    return url;
}

// The web base with `path` (already encoded) appended.
std::optional<QUrl> underBase(const QString &path, const QUrl &webBase)
{
    QUrl url(webBase);
    url.setPath(basePath(webBase) + path, QUrl::StrictMode);
    url.setQuery(QString());
    url.setFragment(QString());
    if (!url.isValid() || !ItemUrl::isOpenable(url, webBase))
        return std::nullopt;
    return url;
}

QString encoded(const QString &segment)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

} // namespace

std::optional<Place> placeOf(const Item &item, const QUrl &webBase)
{
    const QUrl url(item.url(), QUrl::StrictMode);
    if (!ItemUrl::isOpenable(url, webBase) || url.hasQuery() || url.hasFragment() || webBase.isEmpty())
        return std::nullopt;
    const QString prefix = basePath(webBase) + u'/';
    const QString path = url.path(QUrl::FullyEncoded);
    if (!path.startsWith(prefix))
        return std::nullopt;
    const QStringList segments = path.mid(prefix.size()).split(u'/');
    const int wanted = item.kind() == Kind::Repo ? 2 : 1;
    if (segments.size() != wanted
        || std::any_of(segments.begin(), segments.end(), [](const QString &s) { return s.isEmpty(); }))
        return std::nullopt;
    Place place{QUrl::fromPercentEncoding(segments[0].toUtf8()), {}};
    if (wanted == 2)
        place.name = QUrl::fromPercentEncoding(segments[1].toUtf8());
    return place;
}

std::optional<QUrl> page(const Item &item, Page page, const QUrl &webBase)
{
    const std::optional<Place> place = placeOf(item, webBase);
    if (!place)
        return std::nullopt;
    const bool repo = item.kind() == Kind::Repo;
    switch (page) {
    case Page::Open: return below(item, {}, webBase);
    case Page::Issues: return repo ? below(item, u"/issues"_s, webBase) : std::nullopt;
    case Page::PullRequests: return repo ? below(item, u"/pulls"_s, webBase) : std::nullopt;
    case Page::Actions: return repo ? below(item, u"/actions"_s, webBase) : std::nullopt;
    case Page::Releases: return repo ? below(item, u"/releases"_s, webBase) : std::nullopt;
    case Page::Wiki: return repo ? below(item, u"/wiki"_s, webBase) : std::nullopt;
    case Page::Settings: return repo ? below(item, u"/settings"_s, webBase) : std::nullopt;
    case Page::Repositories:
        return repo ? std::nullopt : underBase(u"/orgs/"_s + encoded(place->owner) + u"/repositories"_s, webBase);
    case Page::People:
        return repo ? std::nullopt : underBase(u"/orgs/"_s + encoded(place->owner) + u"/people"_s, webBase);
    }
    return std::nullopt;
}

std::optional<QUrl> issue(const Item &item, quint32 number, const QUrl &webBase)
{
    if (item.kind() != Kind::Repo || number == 0 || !placeOf(item, webBase))
        return std::nullopt;
    return below(item, u"/issues/"_s + QString::number(number), webBase);
}

std::optional<QString> httpsCloneUrl(const Item &item, const QUrl &webBase)
{
    const std::optional<Place> place = placeOf(item, webBase);
    if (item.kind() != Kind::Repo || !place || !isPlainName(place->owner) || !isPlainName(place->name))
        return std::nullopt;
    const std::optional<QUrl> url = underBase(u'/' + place->owner + u'/' + place->name + u".git"_s, webBase);
    if (!url)
        return std::nullopt;
    return url->toString(QUrl::FullyEncoded);
}

std::optional<QString> sshCloneUrl(const Item &item, const QUrl &webBase)
{
    const std::optional<Place> place = placeOf(item, webBase);
    if (item.kind() != Kind::Repo || !place || !isPlainName(place->owner) || !isPlainName(place->name))
        return std::nullopt;
    QString host = webBase.host(QUrl::FullyEncoded);
    // git reads "git@::1:octo/cat.git" as host "" and the rest as a path.
    if (host.contains(u':'))
        host = u'[' + host + u']';
    return u"git@"_s + host + u':' + place->owner + u'/' + place->name + u".git"_s;
}

std::optional<QString> cloneHttps(const Item &item, const QUrl &webBase)
{
    const auto url = httpsCloneUrl(item, webBase);
    return url ? std::optional<QString>(u"git clone "_s + shellWord(*url)) : std::nullopt;
}

std::optional<QString> cloneSsh(const Item &item, const QUrl &webBase)
{
    const auto url = sshCloneUrl(item, webBase);
    return url ? std::optional<QString>(u"git clone "_s + shellWord(*url)) : std::nullopt;
}

} // namespace velkarin::ItemLinks
