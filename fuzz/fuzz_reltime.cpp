// The age labels' date parser: any text, never a crash; what it accepts is a
// real instant that Qt's own ISO reader agrees on.
#include "core/RelTime.h"

#include <QDateTime>

#include <cstdint>
#include <cstdlib>

using namespace velkarin;

namespace {

void check(const QString &text)
{
    const auto ms = RelTime::parse(text);
    const QDateTime now(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
    const QString label = RelTime::shortLabel(text, now);
    if (!ms) {
        if (!label.isEmpty())
            std::abort();
        return;
    }
    if ((text.size() != 20 && text.size() != 25) || label.isEmpty())
        std::abort();
    // Qt has no year 0; every later year must agree to the millisecond.
    if (text.startsWith(u"0000"))
        return;
    const QDateTime qt = QDateTime::fromString(text, Qt::ISODate);
    if (!qt.isValid() || qt.toMSecsSinceEpoch() != *ms)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64)
        return 0; // nothing longer can parse; keep the runs on the interesting lengths
    check(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    // The same bytes as UTF-16 units: digits from other scripts, surrogates, NULs.
    check(QString(reinterpret_cast<const QChar *>(data), qsizetype(size / 2)));
    return 0;
}
