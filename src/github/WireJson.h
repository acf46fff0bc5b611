#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QLatin1StringView>
#include <QString>

#include <optional>

// Strict field readers shared by the GitHub wire records. Each throws
// DecodeError naming the element index and the member.
namespace velkarin::WireJson {

// The body must be a JSON array.
QJsonArray parseArray(const QByteArray &body);
// Each element must be an object.
QJsonObject elementObject(const QJsonValue &value, qsizetype index);

// The records of an array body, each made by `decode(object, index)`.
template <typename Record, typename Decode>
QList<Record> decodeEach(const QByteArray &body, Decode decode)
{
    const QJsonArray array = parseArray(body);
    QList<Record> records;
    records.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i)
        records.append(decode(elementObject(array.at(i), i), i));
    return records;
}

// `path` is the member's name as reported in errors ("owner.login").
// Texts longer than `maxLength` UTF-16 units fail with TooLong: nothing
// oversized is ever stored, whatever a server sends within the body cap.
QString requiredString(const QJsonObject &o, QLatin1StringView key, qsizetype index, QLatin1StringView path,
                       qsizetype maxLength);
// A record's numeric id: a whole number from 1 to 2^53 (what a JSON double
// holds exactly); anything else is a mismatch.
qint64 requiredId(const QJsonObject &o, QLatin1StringView key, qsizetype index, QLatin1StringView path);
bool requiredBool(const QJsonObject &o, QLatin1StringView key, qsizetype index, QLatin1StringView path);
QJsonObject requiredObject(const QJsonObject &o, QLatin1StringView key, qsizetype index, QLatin1StringView path);
// Missing and null are both absent; any type other than string is a mismatch.
std::optional<QString> optionalString(const QJsonObject &o, QLatin1StringView key, qsizetype index,
                                      QLatin1StringView path, qsizetype maxLength);
// Missing and null are false; any type other than boolean is a mismatch.
bool optionalBool(const QJsonObject &o, QLatin1StringView key, qsizetype index, QLatin1StringView path);

// Bounds for the texts GitHub sends, with generous headroom: GitHub allows 100
// characters for a repository name and 39 for a login.
inline constexpr qsizetype maxNameLength = 255;
inline constexpr qsizetype maxLoginLength = 100;
inline constexpr qsizetype maxUrlLength = 2048;
inline constexpr qsizetype maxDateLength = 64;

} // namespace velkarin::WireJson
