#pragma once

#include "core/Kind.h"

#include <QExplicitlySharedDataPointer>
#include <QFlags>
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
    // What a row marks besides its name: GitHub's archived and fork flags, and
    // a repository the account has starred.
    enum class Mark : quint8 {
        Archived = 1,
        Fork = 2,
        Starred = 4,
    };
    Q_DECLARE_FLAGS(Marks, Mark)

    Item(QString id, Kind kind, QString title, QString subtitle, QString url, bool isPrivate,
         std::optional<QString> pushedAt, Marks marks = {});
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
    Marks marks() const;
    bool isArchived() const { return marks().testFlag(Mark::Archived); }
    bool isFork() const { return marks().testFlag(Mark::Fork); }
    bool isStarred() const { return marks().testFlag(Mark::Starred); }
    // This item with `marks` instead of its own.
    Item withMarks(Marks marks) const;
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

Q_DECLARE_OPERATORS_FOR_FLAGS(Item::Marks)

size_t qHash(const Item &item, size_t seed = 0) noexcept;

using Items = QList<Item>;

} // namespace velkarin
