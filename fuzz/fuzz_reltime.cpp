// The age labels' date parser: any text, never a crash; what it accepts is a
// real instant, the one Qt's calendar gives for the same wall time.
#include "core/RelTime.h"

#include <QDateTime>
#include <QTimeZone>

#include <cstdint>
#include <cstdlib>

using namespace velkarin;

namespace {

void check(const QString &text)
{
    const auto ms = RelTime::parse(text);
    const QDateTime now(QDate(2024, 6, 1), QTime(12, 0), QTimeZone::utc());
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
    // Offsets follow RFC 3339, as GitHub's timestamps do: "Z", or a sign and
    // 00:00 to 23:59. Qt's own bound on offsets differs between versions
    // (6.8 refuses -20:00, 6.4 takes it), so Qt reads only the wall time, as
    // UTC, and the offset is applied here by that rule.
    qint64 offsetMinutes = 0;
    if (text.size() == 25) {
        const QChar sign = text[19];
        const int hours = text.mid(20, 2).toInt();
        const int minutes = text.mid(23, 2).toInt();
        if ((sign != u'+' && sign != u'-') || text[22] != u':' || hours > 23 || minutes > 59)
            std::abort();
        offsetMinutes = (hours * 60 + minutes) * (sign == u'-' ? -1 : 1);
    }
    const QDateTime wall = QDateTime::fromString(text.left(19) + u'Z', Qt::ISODate);
    if (!wall.isValid() || wall.toMSecsSinceEpoch() - offsetMinutes * 60000 != *ms)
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
