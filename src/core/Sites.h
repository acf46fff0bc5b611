#pragma once

#include "core/Item.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace velkarin {

// The accounts' web hosts as the catalogue's readers need them: which web
// base each item must lead to (its account's), and each account's short name.
// An item of no known account leads to the first account's base.
class Sites
{
public:
    struct Site {
        QString accountId;
        // The name shown on rows and matched by "@name": host or login.
        QString label;
        QString login;
        QUrl webBase;
    };

    Sites() = default;
    // One account's base, for an item of any account.
    Sites(QUrl webBase); // NOLINT: a single base is the usual case

    void add(Site site);
    const QList<Site> &all() const { return m_sites; }
    qsizetype size() const { return m_sites.size(); }

    // The first account's base; empty when there is none.
    QUrl first() const;
    // The base `item` must lead to.
    QUrl baseOf(const Item &item) const;
    // The site of `item`'s account; null when it names none known.
    const Site *siteOf(const Item &item) const;
    // The base under which `url` may be opened, of any account.
    std::optional<QUrl> baseFor(const QUrl &url) const;

private:
    QUrl m_fallback;
    QList<Site> m_sites;
};

} // namespace velkarin
