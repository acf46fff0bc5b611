// Search::filter over arbitrary UTF-8 catalogues and queries, against a plain
// oracle: every item scored alone, stably sorted by score, the first 100 kept.
// That covers the cap, results only from the input, non-increasing scores and
// catalogue order among equal scores.
#include "core/Search.h"

#include <QHash>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace velkarin;

namespace {

QString text(FuzzedDataProvider &in, size_t maxBytes)
{
    const std::string bytes = in.ConsumeRandomLengthString(maxBytes);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const QString query = text(in, 40);
    const auto count = in.ConsumeIntegralInRange<int>(0, 260);
    Items items;
    for (int i = 0; i < count && in.remaining_bytes() > 0; ++i) {
        const QString title = text(in, 48);
        const QString subtitle = text(in, 24);
        const QString id = QString::number(i);
        items.append(Item(id, in.ConsumeBool() ? Kind::Repo : Kind::Org, title, subtitle, id, false, std::nullopt));
    }

    const Items result = Search::filter(items, query);
    if (result.size() > Search::resultCap)
        std::abort();

    std::vector<qsizetype> expected;
    const bool blank = query.trimmed().isEmpty();
    std::vector<int> scores(size_t(items.size()), 0);
    for (qsizetype i = 0; i < items.size(); ++i) {
        scores[size_t(i)] = Search::score(items[i], query);
        if (blank || scores[size_t(i)] > 0)
            expected.push_back(i);
    }
    if (!blank)
        std::stable_sort(expected.begin(), expected.end(),
                         [&](qsizetype a, qsizetype b) { return scores[size_t(a)] > scores[size_t(b)]; });
    if (expected.size() > size_t(Search::resultCap))
        expected.resize(size_t(Search::resultCap));

    if (size_t(result.size()) != expected.size())
        std::abort();
    for (size_t r = 0; r < expected.size(); ++r) {
        // Ids are the catalogue positions, so this also proves the item came from the input.
        const Item &want = items[expected[r]];
        if (result[qsizetype(r)].id() != want.id() || result[qsizetype(r)] != want)
            std::abort();
    }
    return 0;
}
