// The cache document reader: any bytes on disk, never a crash; whatever it
// accepts must survive our own encoder and read back the same.
#include "core/ItemJson.h"

#include <cstdint>
#include <cstdlib>

using namespace velkarin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto items = ItemJson::decodeList(QByteArrayView(data, qsizetype(size)));
    if (!items)
        return 0;
    // One pass through the encoder settles texts that have no UTF-8 form
    // (lone surrogates from \u escapes); from then on it must be exact.
    const QByteArray once = ItemJson::encodeList(*items);
    const auto again = ItemJson::decodeList(once);
    if (!again || again->size() != items->size())
        std::abort();
    const QByteArray twice = ItemJson::encodeList(*again);
    const auto third = ItemJson::decodeList(twice);
    if (!third || ItemJson::encodeList(*third) != twice || *third != *again)
        std::abort();
    return 0;
}
