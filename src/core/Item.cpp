/*
 * Implements an immutable entry as a handle to a shared, reference-counted block. The constructor
 * computes the folded search forms once, then puts the block behind a const pointer. Copies share
 * it, while withMarks and withAccount build a new block and leave the old item as it was. Equality
 * and hashing form a pair: both treat canonically equivalent texts as the same and both leave out
 * the account.
 */
#include "core/Item.h"

#include "core/FoldedText.h"

#include <QHashFunctions>

namespace velkarin {

// Defined here because it holds FoldedText by value, which the header only forward-declares.
struct Item::Data : QSharedData {
    QString id;
    Kind kind;
    QString title;
    QString subtitle;
    QString url;
    bool isPrivate;
    // Beside isPrivate: in its padding, so the block keeps its size and layout.
    Item::Marks marks;
    std::optional<QString> pushedAt;
    QString account;
    FoldedText foldedTitle;
    FoldedText foldedQualified;
};

Item::Item(QString id, Kind kind, QString title, QString subtitle, QString url, bool isPrivate,
           std::optional<QString> pushedAt, Marks marks)
{
    auto *data = new Data;
    // Must run before title and subtitle are moved from below, or it would fold emptied strings.
    data->foldedQualified = FoldedText::qualified(subtitle, title);
    // Matching runs in one form per item: the Unicode path needs the title's own boundaries.
    data->foldedTitle = data->foldedQualified.ascii ? FoldedText::fold(title)
                                                    : FoldedText::foldUnicode(title);
    data->id = std::move(id);
    data->kind = kind;
    data->title = std::move(title);
    data->subtitle = std::move(subtitle);
    data->url = std::move(url);
    // GitHub items use their page as their id: keep one copy of the text.
    if (data->id == data->url)
        data->id = data->url;
    data->isPrivate = isPrivate;
    data->pushedAt = std::move(pushedAt);
    data->marks = marks;
    d = QExplicitlySharedDataPointer<const Data>(data);
}

Item::Item(const Item &other) = default;
// A moved-from item may hold no block, and the accessors dereference without a check: only assign
// to it or destroy it.
Item::Item(Item &&other) noexcept = default;
Item &Item::operator=(const Item &other) = default;
Item &Item::operator=(Item &&other) noexcept = default;
Item::~Item() = default;

const QString &Item::id() const { return d->id; }
Kind Item::kind() const { return d->kind; }
const QString &Item::title() const { return d->title; }
const QString &Item::subtitle() const { return d->subtitle; }
const QString &Item::url() const { return d->url; }
bool Item::isPrivate() const { return d->isPrivate; }
const std::optional<QString> &Item::pushedAt() const { return d->pushedAt; }
Item::Marks Item::marks() const { return d->marks; }
const QString &Item::account() const { return d->account; }

Item Item::withMarks(Marks marks) const
{
    // Unchanged marks cost no new block; the result shares this one.
    if (marks == d->marks)
        return *this;
    // The copied QSharedData starts with its own reference count of zero. The folded forms are
    // copied, not computed again, since they depend on the title and subtitle alone.
    auto *data = new Data(*d);
    data->marks = marks;
    Item item(*this);
    item.d = QExplicitlySharedDataPointer<const Data>(data);
    return item;
}

Item Item::withAccount(const QString &account) const
{
    // Copies the block even when the account is the same, unlike withMarks.
    auto *data = new Data(*d);
    data->account = account;
    Item item(*this);
    item.d = QExplicitlySharedDataPointer<const Data>(data);
    return item;
}

const FoldedText &Item::foldedTitle() const { return d->foldedTitle; }
const FoldedText &Item::foldedQualified() const { return d->foldedQualified; }

namespace {

// Normalization Form C; cheap for the usual ASCII text, where it is the identity.
QString nfc(const QString &s)
{
    return s.normalized(QString::NormalizationForm_C);
}

bool canonicallyEqual(const QString &a, const QString &b)
{
    // Identical texts skip the normalising. "é" as one code point equals "e" followed by a
    // combining accent.
    return a == b || nfc(a) == nfc(b);
}

} // namespace

bool operator==(const Item &a, const Item &b)
{
    if (a.d == b.d)
        return true;
    // Cheap fields come first, and the has_value comparison must precede the last line, which
    // dereferences b's time once a's is known to be set.
    return a.kind() == b.kind() && a.isPrivate() == b.isPrivate() && a.marks() == b.marks()
        && a.pushedAt().has_value() == b.pushedAt().has_value()
        && canonicallyEqual(a.id(), b.id()) && canonicallyEqual(a.title(), b.title())
        && canonicallyEqual(a.subtitle(), b.subtitle()) && canonicallyEqual(a.url(), b.url())
        && (!a.pushedAt() || canonicallyEqual(*a.pushedAt(), *b.pushedAt()));
}

// Texts are normalised so that items equal under operator== hash alike. A field added here must
// also be compared there, or equal items could land in different buckets.
size_t qHash(const Item &item, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, nfc(item.id()));
    seed = combine(seed, kindToRaw(item.kind()));
    seed = combine(seed, nfc(item.title()));
    seed = combine(seed, nfc(item.subtitle()));
    seed = combine(seed, nfc(item.url()));
    seed = combine(seed, item.isPrivate());
    seed = combine(seed, int(item.marks().toInt()));
    // Hashing the presence keeps an absent time apart from an empty one, as operator== does.
    seed = combine(seed, item.pushedAt() ? 1 : 0);
    if (item.pushedAt())
        seed = combine(seed, nfc(*item.pushedAt()));
    return seed;
}

} // namespace velkarin
