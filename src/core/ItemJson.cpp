#include "ItemJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

using namespace Qt::StringLiterals;

namespace velkarin::ItemJson {

namespace {

void appendString(QByteArray &out, const QString &text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (c < 0x20) {
                out.append("\\u00");
                out.append(hex[c >> 4]);
                out.append(hex[c & 0xf]);
            } else {
                out.append(ch);
            }
        }
    }
    out.append('"');
}

void appendItem(QByteArray &out, const Item &item)
{
    out.append("{\"id\":");
    appendString(out, item.id());
    out.append(",\"kind\":");
    appendString(out, kindToRaw(item.kind()));
    out.append(",\"title\":");
    appendString(out, item.title());
    out.append(",\"subtitle\":");
    appendString(out, item.subtitle());
    out.append(",\"url\":");
    appendString(out, item.url());
    out.append(",\"isPrivate\":");
    out.append(item.isPrivate() ? "true" : "false");
    if (item.pushedAt()) {
        out.append(",\"pushedAt\":");
        appendString(out, *item.pushedAt());
    }
    out.append('}');
}

bool fail(DecodeError *error, QString message)
{
    if (error)
        error->message = std::move(message);
    return false;
}

bool readString(const QJsonObject &o, QLatin1StringView key, QString &out, DecodeError *error)
{
    const auto it = o.constFind(key);
    if (it == o.constEnd())
        return fail(error, u"missing key \"%1\""_s.arg(key));
    if (!it->isString())
        return fail(error, u"\"%1\" is not a string"_s.arg(key));
    out = it->toString();
    return true;
}

} // namespace

QByteArray encode(const Item &item)
{
    QByteArray out;
    appendItem(out, item);
    return out;
}

QByteArray encodeList(const Items &items)
{
    QByteArray out;
    out.reserve(items.size() * 220 + 2);
    out.append('[');
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i)
            out.append(',');
        appendItem(out, items[i]);
    }
    out.append(']');
    return out;
}

std::optional<Item> decode(const QJsonValue &value, DecodeError *error)
{
    if (!value.isObject()) {
        fail(error, u"element is not an object"_s);
        return std::nullopt;
    }
    const QJsonObject o = value.toObject();
    QString id, kindText, title, subtitle, url;
    if (!readString(o, QLatin1StringView("id"), id, error)
        || !readString(o, QLatin1StringView("kind"), kindText, error)
        || !readString(o, QLatin1StringView("title"), title, error)
        || !readString(o, QLatin1StringView("subtitle"), subtitle, error)
        || !readString(o, QLatin1StringView("url"), url, error))
        return std::nullopt;
    const auto kind = kindFromRaw(kindText);
    if (!kind) {
        fail(error, u"unknown kind \"%1\""_s.arg(kindText));
        return std::nullopt;
    }
    const auto isPrivate = o.constFind(QLatin1StringView("isPrivate"));
    if (isPrivate == o.constEnd()) {
        fail(error, u"missing key \"isPrivate\""_s);
        return std::nullopt;
    }
    if (!isPrivate->isBool()) {
        fail(error, u"\"isPrivate\" is not a boolean"_s);
        return std::nullopt;
    }
    std::optional<QString> pushedAt;
    const auto pushed = o.constFind(QLatin1StringView("pushedAt"));
    if (pushed != o.constEnd() && !pushed->isNull()) {
        if (!pushed->isString()) {
            fail(error, u"\"pushedAt\" is not a string"_s);
            return std::nullopt;
        }
        pushedAt = pushed->toString();
    }
    return Item(std::move(id), *kind, std::move(title), std::move(subtitle), std::move(url),
                isPrivate->toBool(), std::move(pushedAt));
}

std::optional<Items> decodeList(QByteArrayView json, DecodeError *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toByteArray(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        fail(error, parseError.errorString());
        return std::nullopt;
    }
    if (!doc.isArray()) {
        fail(error, u"document is not an array"_s);
        return std::nullopt;
    }
    const QJsonArray array = doc.array();
    Items items;
    items.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        DecodeError elementError;
        auto item = decode(array.at(i), &elementError);
        if (!item) {
            fail(error, u"element %1: %2"_s.arg(i).arg(elementError.message));
            return std::nullopt;
        }
        items.append(std::move(*item));
    }
    return items;
}

} // namespace velkarin::ItemJson
