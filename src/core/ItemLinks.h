#pragma once

#include "core/Item.h"

#include <QString>
#include <QUrl>

#include <optional>

// The pages and commands derived from an item's page on the web base: no
// request is made, and every URL passes the same openable rule as the item.
namespace velkarin::ItemLinks {

enum class Page {
    Open, // the item's own page
    Issues, PullRequests, Actions, Releases, Wiki, Settings, // repositories
    Repositories, People, // organisations
};

// The item's owner and name (repositories) or login (organisations), read
// from its page URL under the web base; nothing when the URL is not an
// openable page of that shape.
struct Place {
    QString owner;
    QString name; // empty for an organisation
};
std::optional<Place> placeOf(const Item &item, const QUrl &webBase);

// `page` of the item; nothing when the item fails the rule or the page is not one of its kind's.
std::optional<QUrl> page(const Item &item, Page page, const QUrl &webBase);

// ".../issues/N" of a repository (GitHub redirects to the pull request when N is one).
std::optional<QUrl> issue(const Item &item, quint32 number, const QUrl &webBase);

// "https://HOST[/PATH]/OWNER/NAME.git" and "git@HOST:OWNER/NAME.git" (an
// IPv6 HOST in brackets) for a repository. Only for names of the characters
// GitHub allows in them that git takes as they are (not only dots, no leading
// "-", no ".git" ending).
std::optional<QString> httpsCloneUrl(const Item &item, const QUrl &webBase);
std::optional<QString> sshCloneUrl(const Item &item, const QUrl &webBase);
// "git clone " and the URL above as one word to a POSIX shell (quoted when the
// web base holds anything a shell would read), so a pasted command can never
// carry anything else to a shell.
std::optional<QString> cloneHttps(const Item &item, const QUrl &webBase);
std::optional<QString> cloneSsh(const Item &item, const QUrl &webBase);

} // namespace velkarin::ItemLinks
