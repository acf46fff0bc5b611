#include "core/Search.h"

#include "core/FoldedText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace velkarin::Search {

namespace {

enum Tier : int {
    Exact = 1000,
    TitlePrefix = 800,
    QualifiedPrefix = 700,
    TitleContains = 500,
    QualifiedContains = 300,
    Subsequence = 60,
};
constexpr std::array<int, 6> tiers{Exact, TitlePrefix, QualifiedPrefix, TitleContains,
                                   QualifiedContains, Subsequence};

struct Query {
    FoldedText folded;  // ascii bytes when the folded query is printable ASCII
    FoldedText unicode; // the same text with grapheme boundaries, for non-ASCII items

    explicit Query(QStringView raw)
        : folded(FoldedText::query(raw))
        , unicode(folded.toUnicode())
    {
    }
};

// A query is short and most items fail on its first character: test that
// inline before calling memcmp for the rest.
bool startsWithBytes(std::string_view text, std::string_view q)
{
    return text.size() >= q.size()
        && (q.empty() || (text.front() == q.front() && std::memcmp(text.data() + 1, q.data() + 1, q.size() - 1) == 0));
}

bool subsequenceAscii(std::string_view text, std::string_view pattern)
{
    const char *p = text.data();
    const char *end = p + text.size();
    for (char c : pattern) {
        p = static_cast<const char *>(std::memchr(p, c, size_t(end - p)));
        if (!p)
            return false;
        ++p;
    }
    return true;
}

// Printable-ASCII item and query: every position is a character boundary, so
// plain byte comparison is exact. The folded title is the tail of the
// qualified text. Tiers below or at `floor` are not tested: the caller
// already holds enough better results for them not to matter.
int scoreAscii(std::string_view qualified, size_t titleSize, std::string_view q, int floor)
{
    const std::string_view title = qualified.substr(qualified.size() - titleSize);
    if (startsWithBytes(title, q))
        return title.size() == q.size() ? Exact : TitlePrefix;
    if (floor >= QualifiedPrefix)
        return 0;
    if (startsWithBytes(qualified, q))
        return QualifiedPrefix;
    if (floor >= TitleContains)
        return 0;
    // The title is the tail of the qualified text: one search serves both contains tiers.
    const size_t pos = qualified.find(q);
    if (pos != std::string_view::npos) {
        if (pos >= qualified.size() - titleSize || title.find(q) != std::string_view::npos)
            return TitleContains;
        return floor >= QualifiedContains ? 0 : QualifiedContains;
    }
    if (floor >= Subsequence)
        return 0;
    return subsequenceAscii(qualified, q) ? Subsequence : 0;
}

bool startsWithClusters(const FoldedText &text, const QString &q)
{
    // Most items differ at the first unit: no call into Qt for them.
    if (!q.isEmpty() && (text.text.isEmpty() || text.text.front() != q.front()))
        return false;
    return text.text.startsWith(q) && text.isBoundary(q.size());
}

bool containsClusters(const FoldedText &text, const QString &q)
{
    for (qsizetype at = text.text.indexOf(q); at >= 0; at = text.text.indexOf(q, at + 1)) {
        if (text.isBoundary(at) && text.isBoundary(at + q.size()))
            return true;
    }
    return false;
}

// Greedy scan over user-perceived characters: each cluster of the text is
// used at most once and must equal the pattern's next cluster whole.
bool subsequenceClusters(const FoldedText &text, const FoldedText &pattern)
{
    const qsizetype patternCount = pattern.boundaries.size() - 1;
    qsizetype next = 0;
    for (qsizetype i = 0; i + 1 < text.boundaries.size() && next < patternCount; ++i) {
        const QStringView cluster = QStringView(text.text).sliced(
            text.boundaries[i], text.boundaries[i + 1] - text.boundaries[i]);
        const QStringView wanted = QStringView(pattern.text).sliced(
            pattern.boundaries[next], pattern.boundaries[next + 1] - pattern.boundaries[next]);
        if (cluster == wanted)
            ++next;
    }
    return next == patternCount;
}

int scoreUnicode(const FoldedText &title, const FoldedText &qualified, const FoldedText &q, int floor)
{
    if (title.text == q.text)
        return Exact;
    if (startsWithClusters(title, q.text))
        return TitlePrefix;
    if (floor < QualifiedPrefix && startsWithClusters(qualified, q.text))
        return QualifiedPrefix;
    if (floor < TitleContains && containsClusters(title, q.text))
        return TitleContains;
    if (floor < QualifiedContains && containsClusters(qualified, q.text))
        return QualifiedContains;
    if (floor < Subsequence && subsequenceClusters(qualified, q))
        return Subsequence;
    return 0;
}

// Inlined into each loop that calls it: a call per item costs as much as a
// failed match.
Q_ALWAYS_INLINE int scoreItem(const Item &item, const Query &query, int floor = 0)
{
    const FoldedText &qualified = item.foldedQualified();
    // Every tier needs each character of the query somewhere in the qualified text.
    if ((query.folded.charMask & ~qualified.charMask) != 0)
        return 0;
    if (qualified.ascii) {
        // A folded query that is not printable ASCII cannot match printable-ASCII text.
        if (!query.folded.ascii)
            return 0;
        return scoreAscii(qualified.bytes, item.foldedTitle().bytes.size(), query.folded.bytes, floor);
    }
    return scoreUnicode(item.foldedTitle(), qualified, query.unicode, floor);
}

} // namespace

int score(const Item &item, QStringView query)
{
    const Query q(query);
    return q.folded.isEmpty() ? 0 : scoreItem(item, q);
}

namespace {

using Buckets = std::array<std::vector<qsizetype>, tiers.size()>;

size_t tierIndex(int score)
{
    return size_t(std::find(tiers.cbegin(), tiers.cend(), score) - tiers.cbegin());
}

// One bucket per tier, in catalogue order: concatenating them is the stable
// sort by score. No tier ever needs more than the cap, and once the cap is
// filled down to some tier, later items must score above it to count.
//
// With Boosted, the boosted items go to buckets of their own (`lifted`),
// which come first in their tier, and one at the floor tier counts too: it
// goes before the unboosted ones that filled it. Two loops rather than one
// test per item: the plain one is what every keystroke without boosts runs.
template <bool Boosted>
void fill(Buckets &buckets, Buckets &lifted, const Items &items, const Query &q,
          const std::vector<qsizetype> &boosted)
{
    int floor = 0;
    // The next boosted item's index; -1 once there is none. Compared per item
    // in a register: no per-item lookup for the many that are not boosted.
    [[maybe_unused]] auto next = boosted.cbegin();
    [[maybe_unused]] qsizetype nextBoosted = next != boosted.cend() ? *next : -1;
    for (qsizetype i = 0; i < items.size(); ++i) {
        int s = 0;
        if constexpr (Boosted) {
            if (i == nextBoosted) {
                ++next;
                nextBoosted = next != boosted.cend() ? *next : -1;
                // Scored down to the floor tier itself.
                s = scoreItem(items[i], q, floor > 0 ? floor - 1 : 0);
                if (s == 0 || s < floor)
                    continue;
                std::vector<qsizetype> &tier = lifted[tierIndex(s)];
                if (tier.empty())
                    tier.reserve(boosted.size()); // one allocation, not one per doubling
                tier.push_back(i);
                if (s == floor)
                    continue;
            } else {
                s = scoreItem(items[i], q, floor);
                if (s <= floor)
                    continue;
                buckets[tierIndex(s)].push_back(i);
            }
        } else {
            s = scoreItem(items[i], q, floor);
            if (s <= floor)
                continue;
        }
        qsizetype better = 0;
        for (size_t t = 0; t < tiers.size(); ++t) {
            if constexpr (Boosted)
                better += qsizetype(lifted[t].size());
            else if (tiers[t] == s)
                buckets[t].push_back(i);
            better += qsizetype(buckets[t].size());
            if (better >= resultCap) {
                floor = tiers[t];
                break;
            }
        }
    }
}

} // namespace

Items filter(const Items &items, QStringView query, const Boost *boost)
{
    const Query q(query);
    if (q.folded.isEmpty())
        return items.size() <= resultCap ? items : items.first(resultCap);

    Buckets buckets;
    Buckets lifted;
    const bool boosting = boost && !boost->boosted.empty() && qsizetype(boost->weight.size()) == items.size();
    if (boosting)
        fill<true>(buckets, lifted, items, q, boost->boosted);
    else
        fill<false>(buckets, lifted, items, q, {});
    Items result;
    const auto take = [&](const std::vector<qsizetype> &bucket) {
        for (qsizetype i : bucket) {
            if (result.size() == resultCap)
                return;
            if (result.isEmpty())
                result.reserve(resultCap);
            result.append(items[i]);
        }
    };
    for (size_t t = 0; t < tiers.size() && result.size() < resultCap; ++t) {
        if (boosting && !lifted[t].empty()) {
            // The higher weight first, ties in catalogue order; only as many
            // as the result still takes are put in order.
            const std::vector<float> &weight = boost->weight;
            const auto before = [&weight](qsizetype a, qsizetype b) {
                return weight[size_t(a)] != weight[size_t(b)] ? weight[size_t(a)] > weight[size_t(b)] : a < b;
            };
            std::vector<qsizetype> &tier = lifted[t];
            const auto wanted = size_t(resultCap - result.size());
            if (tier.size() > wanted) {
                std::nth_element(tier.begin(), tier.begin() + qsizetype(wanted), tier.end(), before);
                tier.resize(wanted);
            }
            std::sort(tier.begin(), tier.end(), before);
            take(tier);
        }
        take(buckets[t]);
    }
    return result;
}

} // namespace velkarin::Search
