#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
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

// `path` is the member's name as reported in errors ("owner.login").
QString requiredString(const QJsonObject &o, QLatin1StringView key, qsizetype index, QLatin1StringView path);
bool requiredBool(const QJsonObject &o, QLatin1StringView key, qsizetype index, QLatin1StringView path);
QJsonObject requiredObject(const QJsonObject &o, QLatin1StringView key, qsizetype index, QLatin1StringView path);
// Missing and null are both absent; any type other than string is a mismatch.
std::optional<QString> optionalString(const QJsonObject &o, QLatin1StringView key, qsizetype index,
                                      QLatin1StringView path);

} // namespace velkarin::WireJson
