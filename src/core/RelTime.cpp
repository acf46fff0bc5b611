#include "core/RelTime.h"

#include <QCoreApplication>

namespace velkarin::RelTime {

namespace {

// The parser is a pure function with no state to build, so every call reuses it.

bool digits(QStringView s, qsizetype at, qsizetype count, int &value)
{
    value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = s[i].unicode();
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

} // namespace

std::optional<qint64> parse(QStringView s)
{
    // YYYY-MM-DDTHH:MM:SS is 19 characters; then "Z" or "+HH:MM".
    if (s.size() != 20 && s.size() != 25)
        return std::nullopt;
    int year, month, day, hour, minute, second;
    if (!digits(s, 0, 4, year) || s[4] != u'-' || !digits(s, 5, 2, month) || s[7] != u'-'
        || !digits(s, 8, 2, day) || s[10] != u'T' || !digits(s, 11, 2, hour) || s[13] != u':'
        || !digits(s, 14, 2, minute) || s[16] != u':' || !digits(s, 17, 2, second))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23
        || minute > 59 || second > 59)
        return std::nullopt;
    int offsetMinutes = 0;
    if (s.size() == 20) {
        if (s[19] != u'Z')
            return std::nullopt;
    } else {
        int oh, om;
        const QChar sign = s[19];
        if ((sign != u'+' && sign != u'-') || !digits(s, 20, 2, oh) || s[22] != u':'
            || !digits(s, 23, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        offsetMinutes = (oh * 60 + om) * (sign == u'-' ? -1 : 1);
    }
    const qint64 days = daysFromCivil(year, unsigned(month), unsigned(day));
    const qint64 seconds = days * 86400 + hour * 3600 + minute * 60 + second - offsetMinutes * 60;
    return seconds * 1000;
}

QString shortLabel(const std::optional<QString> &text, const QDateTime &now)
{
    if (!text)
        return {};
    const auto then = parse(*text);
    if (!then)
        return {};
    // Whole seconds, the fraction dropped toward zero.
    const qint64 s = (now.toMSecsSinceEpoch() - *then) / 1000;
    if (s < 60)
        return QStringLiteral("now");
    if (s < 3600)
        return QString::number(s / 60) + u'm';
    if (s < 86400)
        return QString::number(s / 3600) + u'h';
    if (s < 2592000)
        return QString::number(s / 86400) + u'd';
    if (s < 31104000)
        return QString::number(s / 2592000) + QStringLiteral("mo");
    return QString::number(s / 31104000) + u'y';
}

QString ago(const QDateTime &then, const QDateTime &now)
{
    const qint64 s = then.secsTo(now);
    if (s < 60)
        return QCoreApplication::translate("RelTime", "just now");
    if (s < 3600)
        return QCoreApplication::translate("RelTime", "%1 min ago").arg(s / 60);
    if (s < 86400)
        return QCoreApplication::translate("RelTime", "%1 h ago").arg(s / 3600);
    return QCoreApplication::translate("RelTime", "%1 d ago").arg(s / 86400);
}

} // namespace velkarin::RelTime
