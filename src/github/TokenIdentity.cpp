#include "github/TokenIdentity.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace velkarin {

TokenKind TokenIdentity::kindOf(const QByteArray &token, bool answeredWithScopes)
{
    if (token.startsWith("github_pat_"))
        return TokenKind::FineGrained;
    if (token.startsWith("ghp_"))
        return TokenKind::Classic;
    if (token.startsWith("gho_"))
        return TokenKind::OAuth;
    return answeredWithScopes ? TokenKind::Classic : TokenKind::Unknown;
}

std::optional<QDateTime> TokenIdentity::expiryFrom(const QByteArray &header)
{
    static const QRegularExpression form(
        u"^(\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}) (?:(UTC)|([+-])(\\d{2}):?(\\d{2}))$"_s);
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(header.trimmed()));
    if (!match.hasMatch())
        return std::nullopt;
    int offset = 0;
    if (match.captured(2).isEmpty()) {
        const int hours = match.captured(4).toInt();
        const int minutes = match.captured(5).toInt();
        if (hours > 14 || minutes > 59)
            return std::nullopt;
        offset = (hours * 3600 + minutes * 60) * (match.captured(3) == "-"_L1 ? -1 : 1);
    }
    const QDateTime at = QDateTime::fromString(match.captured(1), u"yyyy-MM-dd HH:mm:ss"_s);
    if (!at.isValid())
        return std::nullopt;
    return QDateTime(at.date(), at.time(), QTimeZone(offset)).toUTC();
}

QString TokenIdentity::dateText(const QDateTime &at)
{
    return QLocale(QLocale::English).toString(at.toLocalTime().date(), u"d MMMM yyyy"_s);
}

} // namespace velkarin
