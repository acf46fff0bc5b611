#include "ItemJson.h"

#include <algorithm>
#include <iterator>
#include <string_view>

using namespace Qt::StringLiterals;

namespace velkarin::ItemJson {

namespace {

bool needsEscape(char ch)
{
    const auto c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == '"' || c == '\\';
}

void appendString(QByteArray &out, const QString &text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    if (std::none_of(utf8.cbegin(), utf8.cend(), needsEscape)) {
        out.append(utf8);
        out.append('"');
        return;
    }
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

namespace {

// A strict reader for the cache document: standard JSON, read straight into
// items without an intermediate document tree (this runs at start and on
// every panel show). Unknown members are validated and skipped.
class Reader
{
public:
    explicit Reader(QByteArrayView json)
        : p(json.data())
        , end(json.data() + json.size())
    {
    }

    std::optional<Items> readDocument()
    {
        Items items;
        skipSpace();
        if (!consume('['))
            return failed(u"document is not an array"_s);
        skipSpace();
        if (!consume(']')) {
            for (;;) {
                auto item = readItem(items.size());
                if (!item)
                    return std::nullopt;
                items.append(std::move(*item));
                skipSpace();
                if (consume(']'))
                    break;
                if (!consume(','))
                    return failed(u"expected , or ] after element %1"_s.arg(items.size() - 1));
                skipSpace();
            }
        }
        skipSpace();
        if (p != end)
            return failed(u"trailing data after the array"_s);
        return items;
    }

    QString message;

private:
    const char *p;
    const char *const end;
    static constexpr int maxDepth = 64;

    std::nullopt_t failed(QString why)
    {
        if (message.isEmpty())
            message = std::move(why);
        return std::nullopt;
    }

    void skipSpace()
    {
        while (p != end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
            ++p;
    }

    bool consume(char c)
    {
        if (p != end && *p == c) {
            ++p;
            return true;
        }
        return false;
    }

    bool consumeWord(std::string_view word)
    {
        if (size_t(end - p) < word.size() || std::string_view(p, word.size()) != word)
            return false;
        p += word.size();
        return true;
    }

    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    bool appendUtf8(QString &out, const char *from, const char *to)
    {
        const QByteArrayView bytes(from, to - from);
        if (!bytes.isValidUtf8())
            return false;
        out.append(QString::fromUtf8(bytes));
        return true;
    }

    // At an opening quote.
    bool readString(QString &out)
    {
        if (!consume('"'))
            return false;
        out.clear();
        const char *const start = p;
        const char *run = p;
        while (p != end) {
            const auto c = static_cast<unsigned char>(*p);
            if (c == '"') {
                if (run == start) { // no escapes: the usual case
                    const QByteArrayView bytes(run, p - run);
                    if (!bytes.isValidUtf8())
                        return false;
                    out = QString::fromUtf8(bytes);
                } else if (!appendUtf8(out, run, p)) {
                    return false;
                }
                ++p;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c != '\\') {
                ++p;
                continue;
            }
            if (!appendUtf8(out, run, p) || ++p == end)
                return false;
            switch (*p++) {
            case '"': out.append(u'"'); break;
            case '\\': out.append(u'\\'); break;
            case '/': out.append(u'/'); break;
            case 'b': out.append(u'\b'); break;
            case 'f': out.append(u'\f'); break;
            case 'n': out.append(u'\n'); break;
            case 'r': out.append(u'\r'); break;
            case 't': out.append(u'\t'); break;
            case 'u': {
                if (end - p < 4)
                    return false;
                int unit = 0;
                for (int i = 0; i < 4; ++i) {
                    const int h = hexValue(p[i]);
                    if (h < 0)
                        return false;
                    unit = unit * 16 + h;
                }
                p += 4;
                out.append(QChar(char16_t(unit)));
                break;
            }
            default:
                return false;
            }
            run = p;
        }
        return false;
    }

    bool skipDigits()
    {
        const char *start = p;
        while (p != end && *p >= '0' && *p <= '9')
            ++p;
        return p != start;
    }

    bool skipNumber()
    {
        consume('-');
        if (consume('0')) {
        } else if (!skipDigits()) {
            return false;
        }
        if (consume('.') && !skipDigits())
            return false;
        if (consume('e') || consume('E')) {
            if (!consume('+'))
                consume('-');
            if (!skipDigits())
                return false;
        }
        return true;
    }

    bool skipValue(int depth)
    {
        if (depth > maxDepth || p == end)
            return false;
        QString scratch;
        switch (*p) {
        case '"':
            return readString(scratch);
        case 't':
            return consumeWord("true");
        case 'f':
            return consumeWord("false");
        case 'n':
            return consumeWord("null");
        case '[':
        case '{': {
            const bool object = *p++ == '{';
            const char close = object ? '}' : ']';
            skipSpace();
            if (consume(close))
                return true;
            for (;;) {
                if (object) {
                    if (!readString(scratch))
                        return false;
                    skipSpace();
                    if (!consume(':'))
                        return false;
                    skipSpace();
                }
                if (!skipValue(depth + 1))
                    return false;
                skipSpace();
                if (consume(close))
                    return true;
                if (!consume(','))
                    return false;
                skipSpace();
            }
        }
        default:
            return skipNumber();
        }
    }

    std::optional<Item> readItem(qsizetype index)
    {
        const auto bad = [&](const QString &why) { return failed(u"element %1: %2"_s.arg(index).arg(why)); };
        if (!consume('{'))
            return bad(u"element is not an object"_s);
        enum Field { Id, KindField, Title, Subtitle, Url, FieldCount };
        static constexpr std::string_view names[FieldCount] = {"id", "kind", "title", "subtitle", "url"};
        QString texts[FieldCount];
        bool seen[FieldCount] = {};
        std::optional<bool> isPrivate;
        std::optional<QString> pushedAt;
        QString key;
        skipSpace();
        if (!consume('}')) {
            for (;;) {
                const char *keyStart = p + 1;
                if (!readString(key))
                    return bad(u"malformed key"_s);
                // Keys are compared as raw bytes unless they were written with escapes.
                std::string_view k(keyStart, size_t(p - 1 - keyStart));
                QByteArray keyUtf8;
                if (k.find('\\') != std::string_view::npos) {
                    keyUtf8 = key.toUtf8();
                    k = std::string_view(keyUtf8.constData(), size_t(keyUtf8.size()));
                }
                skipSpace();
                if (!consume(':'))
                    return bad(u"expected :"_s);
                skipSpace();
                const auto field = std::find(std::begin(names), std::end(names), k) - std::begin(names);
                if (field < FieldCount) {
                    if (p == end || *p != '"')
                        return bad(u"\"%1\" is not a string"_s.arg(key));
                    if (!readString(texts[field]))
                        return bad(u"malformed string"_s);
                    seen[field] = true;
                } else if (k == "isPrivate") {
                    if (consumeWord("true"))
                        isPrivate = true;
                    else if (consumeWord("false"))
                        isPrivate = false;
                    else
                        return bad(u"\"isPrivate\" is not a boolean"_s);
                } else if (k == "pushedAt") {
                    if (consumeWord("null")) {
                        pushedAt.reset();
                    } else {
                        QString text;
                        if (p == end || *p != '"')
                            return bad(u"\"pushedAt\" is not a string"_s);
                        if (!readString(text))
                            return bad(u"malformed string"_s);
                        pushedAt = std::move(text);
                    }
                } else if (!skipValue(0)) {
                    return bad(u"malformed value"_s);
                }
                skipSpace();
                if (consume('}'))
                    break;
                if (!consume(','))
                    return bad(u"expected , or }"_s);
                skipSpace();
            }
        }
        for (int f = 0; f < FieldCount; ++f) {
            if (!seen[f])
                return bad(u"missing key \"%1\""_s.arg(QLatin1StringView(names[f].data(), names[f].size())));
        }
        if (!isPrivate)
            return bad(u"missing key \"isPrivate\""_s);
        const auto kind = kindFromRaw(texts[KindField]);
        if (!kind)
            return bad(u"unknown kind \"%1\""_s.arg(texts[KindField]));
        return Item(std::move(texts[Id]), *kind, std::move(texts[Title]), std::move(texts[Subtitle]),
                    std::move(texts[Url]), *isPrivate, std::move(pushedAt));
    }
};

} // namespace

std::optional<Items> decodeList(QByteArrayView json, DecodeError *error)
{
    Reader reader(json);
    auto items = reader.readDocument();
    if (!items && error)
        error->message = reader.message;
    return items;
}

} // namespace velkarin::ItemJson
