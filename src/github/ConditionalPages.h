#pragma once

#include "core/Item.h"
#include "github/PageValidators.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velkarin {

// The ETag bookkeeping of one sync. Each list page is asked for with the ETag
// it had when the saved catalogue was fetched; a page GitHub calls unchanged
// (304) gives again what it gave then: its items, taken from the saved
// catalogue, and what the notes need beyond them. A page that came without an
// ETag is asked for in full and costs the others nothing. What this sync's
// pages gave is kept for PageValidators::save.
class ConditionalPages
{
public:
    // What one list page gave.
    struct Content {
        Items items;
        // The organisations page: each item's organisation id, in order, so
        // that single sign-on's notes name them after a 304 too.
        QList<qint64> orgIds;
        // The X-GitHub-SSO partial results the page came with, if any.
        std::optional<QList<qint64>> ssoPartial;
        // A repositories page: its owners that are organisations (PageValidators::Page).
        QStringList orgOwners = {};
        friend bool operator==(const Content &, const Content &) = default;
    };

    // Nothing saved: every page is asked for in full.
    ConditionalPages() = default;
    // `pages` as PageValidators::load gives them for the catalogue `saved`.
    ConditionalPages(Items saved, const QList<PageValidators::Page> &pages);
    // The saved catalogue and its pages, when they were saved under `binding`.
    static ConditionalPages fromDisk(const PageValidators::Binding &binding);
    // The same from one account's files (Cache::filePath(id), PageValidators::filePath(id)).
    static ConditionalPages fromDisk(const QString &cachePath, const QString &validatorsPath,
                                     const PageValidators::Binding &binding);

    // The ETag to send for `path`; empty: ask for it unconditionally.
    QByteArray validatorFor(const QString &path) const;

    // A 200 for `path`: `content` was built from its body; `etag` is the
    // answer's (empty when it had none we may send back).
    Content fetched(const QString &path, const QByteArray &etag, Content content);
    // A 304 to validatorFor(path): the page as it was last fetched. `etag` and
    // `ssoPartial` are the 304's own; where it leaves them out, the saved ones hold.
    Content unchanged(const QString &path, const QByteArray &etag, const std::optional<QList<qint64>> &ssoPartial);

    // Items this sync made from other pages rather than fetched, placed among
    // the catalogue's items where the page at `position` (of pages()) starts:
    // kept as a page of their own without an ETag, so that the saved pages
    // still account for every saved item in order.
    void derived(const QString &path, qsizetype position, qsizetype count);

    // This sync's pages in the order they were asked for.
    const QList<PageValidators::Page> &pages() const { return m_pages; }

private:
    struct Saved {
        PageValidators::Page page;
        // Where the page's items start in m_saved.
        qsizetype start = 0;
    };

    Items m_saved;
    QHash<QString, Saved> m_known;
    QList<PageValidators::Page> m_pages;
};

} // namespace velkarin
