#include "github/WireJson.h"

#include "github/DecodeError.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace velkarin::WireJson {

namespace {

// Missing key and null are different failures, so look the key up once and
// tell them apart before checking the type.
QJsonValue present(const QJsonObject &o, QLatin1StringView key, qsizetype index, QLatin1StringView path)
{
    const auto it = o.constFind(key);
    if (it == o.constEnd())
        throw DecodeError(DecodeError::Reason::KeyNotFound, index, QString(path));
    const QJsonValue value = *it;
    if (value.isNull())
        throw DecodeError(DecodeError::Reason::ValueNotFound, index, QString(path));
    return value;
}

[[noreturn]] void mismatch(qsizetype index, QLatin1StringView path)
{
    throw DecodeError(DecodeError::Reason::TypeMismatch, index, QString(path));
}

} // namespace

QJsonArray parseArray(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw DecodeError(DecodeError::Reason::InvalidJson, -1, {});
    if (!doc.isArray())
        throw DecodeError(DecodeError::Reason::TypeMismatch, -1, {});
    return doc.array();
}

QJsonObject elementObject(const QJsonValue &value, qsizetype index)
{
    if (!value.isObject())
        throw DecodeError(value.isNull() ? DecodeError::Reason::ValueNotFound : DecodeError::Reason::TypeMismatch,
                          index, {});
    return value.toObject();
}

QString bounded(QString text, qsizetype maxLength, qsizetype index, QLatin1StringView path)
{
    if (text.size() > maxLength)
        throw DecodeError(DecodeError::Reason::TooLong, index, QString(path));
    return text;
}

QString requiredString(const QJsonObject &o, QLatin1StringView key, qsizetype index, QLatin1StringView path,
                       qsizetype maxLength)
{
    const QJsonValue value = present(o, key, index, path);
    if (!value.isString())
        mismatch(index, path);
    return bounded(value.toString(), maxLength, index, path);
}

qint64 requiredId(const QJsonObject &o, QLatin1StringView key, qsizetype index, QLatin1StringView path)
{
    const QJsonValue value = present(o, key, index, path);
    if (!value.isDouble())
        mismatch(index, path);
    constexpr double largest = 9007199254740992.0; // 2^53
    const double number = value.toDouble();
    if (!(number >= 1 && number <= largest) || number != std::floor(number))
        mismatch(index, path);
    return qint64(number);
}

bool requiredBool(const QJsonObject &o, QLatin1StringView key, qsizetype index, QLatin1StringView path)
{
    const QJsonValue value = present(o, key, index, path);
    if (!value.isBool())
        mismatch(index, path);
    return value.toBool();
}

QJsonObject requiredObject(const QJsonObject &o, QLatin1StringView key, qsizetype index, QLatin1StringView path)
{
    const QJsonValue value = present(o, key, index, path);
    if (!value.isObject())
        mismatch(index, path);
    return value.toObject();
}

std::optional<QString> optionalString(const QJsonObject &o, QLatin1StringView key, qsizetype index,
                                      QLatin1StringView path, qsizetype maxLength)
{
    const auto it = o.constFind(key);
    if (it == o.constEnd())
        return std::nullopt;
    const QJsonValue value = *it;
    if (value.isNull())
        return std::nullopt;
    if (!value.isString())
        mismatch(index, path);
    return bounded(value.toString(), maxLength, index, path);
}

bool optionalBool(const QJsonObject &o, QLatin1StringView key, qsizetype index, QLatin1StringView path)
{
    const QJsonValue value = o.value(key);
    if (value.isUndefined() || value.isNull())
        return false;
    if (!value.isBool())
        mismatch(index, path);
    return value.toBool();
}

} // namespace velkarin::WireJson
