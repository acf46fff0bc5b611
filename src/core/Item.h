#pragma once

#include "core/Kind.h"

#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QString>
#include <optional>

namespace velkarin {

struct FoldedText;

// One catalogue entry: a repository or an organisation. An immutable value;
// copies share one block, so lists of items copy cheaply.
class Item
{
public:
    Item(QString id, Kind kind, QString title, QString subtitle, QString url, bool isPrivate,
         std::optional<QString> pushedAt);
    Item(const Item &other);
    Item(Item &&other) noexcept;
    Item &operator=(const Item &other);
    Item &operator=(Item &&other) noexcept;
    ~Item();

    const QString &id() const;
    Kind kind() const;
    const QString &title() const;
    const QString &subtitle() const;
    const QString &url() const;
    bool isPrivate() const;
    const std::optional<QString> &pushedAt() const;
    // The id of the account that listed it; empty where no account is named
    // (a cache file holds one account's items and does not repeat it).
    const QString &account() const;
    // This item as listed by `account`.
    Item withAccount(const QString &account) const;

    // Folded forms used by the search, computed once per item.
    const FoldedText &foldedTitle() const;
    const FoldedText &foldedQualified() const;

    // Texts compare under canonical equivalence; the account is not compared
    // (the same entry, whichever account listed it).
    friend bool operator==(const Item &a, const Item &b);
    friend bool operator!=(const Item &a, const Item &b) { return !(a == b); }

private:
    struct Data;
    QExplicitlySharedDataPointer<const Data> d;
};

size_t qHash(const Item &item, size_t seed = 0) noexcept;

using Items = QList<Item>;

} // namespace velkarin
