#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <optional>

namespace velkarin::RelTime {

// Strict internet date-time: YYYY-MM-DDTHH:MM:SS followed by Z or ±HH:MM.
// Milliseconds since the epoch, or nothing for any other form or an
// impossible date or time.
std::optional<qint64> parse(QStringView text);

// The age label of a row: "now", 5m, 3h, 2d, 4mo (30-day months), 1y
// (360-day years); empty when the text is absent or does not parse.
QString shortLabel(const std::optional<QString> &text,
                   const QDateTime &now = QDateTime::currentDateTimeUtc());

// How long ago, in words for a status note: "just now", "5 min ago",
// "2 h ago", "3 d ago". A negative span (a clock set back) is "just now".
QString ago(const QDateTime &then, const QDateTime &now = QDateTime::currentDateTimeUtc());

} // namespace velkarin::RelTime
