/*
 * Writes items as compact JSON and reads such a list back. Encoding appends piece by piece to one
 * byte array. Decoding moves a single cursor forward through the text: readDocument handles the
 * array and calls readItem for each element, which gathers the members in any order and builds the
 * Item only after the required ones are known to be present. The first failure stops everything,
 * and its reason stays in the reader until decodeList passes it on. A key added to the writer
 * needs its counterpart in the reader, which otherwise skips it.
 */
#include "core/ItemJson.h"

#include "core/StrictJsonReader.h"

#include <algorithm>
#include <iterator>
#include <string_view>

using namespace Qt::StringLiterals;

namespace velkarin::ItemJson {

namespace {

// The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and pass for
// control characters.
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
    // Text with nothing to escape is appended in one go; the loop below is for the rest. Non-ASCII
    // characters are written as plain UTF-8 in both cases.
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
    // An absent time is left out rather than written as null; the reader takes a missing key as
    // absent, so the item survives the round trip.
    if (item.pushedAt()) {
        out.append(",\"pushedAt\":");
        appendString(out, *item.pushedAt());
    }
    // Only when set: a catalogue without marks reads as an earlier version wrote it.
    if (item.isArchived())
        out.append(",\"archived\":true");
    if (item.isFork())
        out.append(",\"fork\":true");
    if (item.isStarred())
        out.append(",\"starred\":true");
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
    // A size estimate to avoid repeated growth, plus 2 for the brackets: 100 items reserve 22002
    // bytes. Longer items still fit, as the array grows.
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

// Reads the cache document straight into items (this runs at start and
// whenever the file changed). Unknown members are validated and skipped.
class ItemListReader
{
public:
    // The view does not own the bytes: they must stay alive while the reader works.
    explicit ItemListReader(QByteArrayView json)
        : in(json)
    {
    }

    // Good for one call per reader, since the cursor only moves forward. "[]" gives an empty list,
    // which differs from the nullopt of a failure.
    std::optional<Items> readDocument()
    {
        Items items;
        in.skipSpace();
        if (!in.consume('['))
            return failed(u"document is not an array"_s);
        in.skipSpace();
        if (!in.consume(']')) {
            for (;;) {
                // The current size is the zero-based index of the element about to be read, used
                // in its error messages.
                auto item = readItem(items.size());
                if (!item)
                    return std::nullopt;
                items.append(std::move(*item));
                in.skipSpace();
                if (in.consume(']'))
                    break;
                // After a comma the loop goes back to readItem, which insists on '{', so a
                // trailing comma as in "[{...},]" is rejected.
                if (!in.consume(','))
                    return failed(u"expected , or ] after element %1"_s.arg(items.size() - 1));
                in.skipSpace();
            }
        }
        in.skipSpace();
        if (!in.atEnd())
            return failed(u"trailing data after the array"_s);
        return items;
    }

    QString message;

private:
    StrictJsonReader in;

    // Keeps the first reason and ignores later ones. Returning nullopt_t lets the same helper end
    // functions that return different optionals.
    std::nullopt_t failed(QString why)
    {
        if (message.isEmpty())
            message = std::move(why);
        return std::nullopt;
    }

    // Gives nothing for a key that is no mark, so readItem goes on to its next branch. A new mark
    // needs a line here and one in appendItem.
    static std::optional<Item::Mark> markNamed(std::string_view key)
    {
        if (key == "archived")
            return Item::Mark::Archived;
        if (key == "fork")
            return Item::Mark::Fork;
        if (key == "starred")
            return Item::Mark::Starred;
        return std::nullopt;
    }

    // The end test must come first, so that peek is not called past the last byte. It lets callers
    // tell a wrong type from a malformed string.
    bool atString() const { return !in.atEnd() && in.peek() == '"'; }

    // Expects the cursor on '{' and leaves it just after the matching '}'.
    std::optional<Item> readItem(qsizetype index)
    {
        const auto bad = [&](const QString &why) { return failed(u"element %1: %2"_s.arg(index).arg(why)); };
        if (!in.consume('{'))
            return bad(u"element is not an object"_s);
        // The enumerators index names, texts and seen alike, so their order must match that of
        // names.
        enum Field { Id, KindField, Title, Subtitle, Url, FieldCount };
        static constexpr std::string_view names[FieldCount] = {"id", "kind", "title", "subtitle", "url"};
        QString texts[FieldCount];
        bool seen[FieldCount] = {};
        // Optional, so that a missing key can be told from false.
        std::optional<bool> isPrivate;
        std::optional<QString> pushedAt;
        Item::Marks marks;
        QString key;
        in.skipSpace();
        if (!in.consume('}')) {
            for (;;) {
                // Points past the opening quote. After readString the cursor is past the closing
                // one, so position() - 1 ends the raw key: "id" gives two bytes.
                const char *keyStart = in.position() + 1;
                if (!in.readString(key))
                    return bad(u"malformed key"_s);
                // Keys are compared as raw bytes unless they were written with escapes.
                std::string_view k(keyStart, size_t(in.position() - 1 - keyStart));
                QByteArray keyUtf8;
                if (k.find('\\') != std::string_view::npos) {
                    keyUtf8 = key.toUtf8();
                    k = std::string_view(keyUtf8.constData(), size_t(keyUtf8.size()));
                }
                in.skipSpace();
                if (!in.consume(':'))
                    return bad(u"expected :"_s);
                in.skipSpace();
                // A key that is not found gives the end index, which equals FieldCount: "title"
                // gives 2, "fork" gives 5 and falls through to the branches below.
                const auto field = std::find(std::begin(names), std::end(names), k) - std::begin(names);
                if (field < FieldCount) {
                    if (!atString())
                        return bad(u"\"%1\" is not a string"_s.arg(key));
                    if (!in.readString(texts[field]))
                        return bad(u"malformed string"_s);
                    seen[field] = true;
                } else if (k == "isPrivate") {
                    if (in.consumeWord("true"))
                        isPrivate = true;
                    else if (in.consumeWord("false"))
                        isPrivate = false;
                    else
                        return bad(u"\"isPrivate\" is not a boolean"_s);
                } else if (const auto mark = markNamed(k)) {
                    if (in.consumeWord("true"))
                        marks |= *mark;
                    else if (!in.consumeWord("false"))
                        return bad(u"\"%1\" is not a boolean"_s.arg(key));
                } else if (k == "pushedAt") {
                    // null also clears a time set by an earlier "pushedAt" in the same object.
                    if (in.consumeWord("null")) {
                        pushedAt.reset();
                    } else {
                        QString text;
                        if (!atString())
                            return bad(u"\"pushedAt\" is not a string"_s);
                        if (!in.readString(text))
                            return bad(u"malformed string"_s);
                        pushedAt = std::move(text);
                    }
                } else if (!in.skipValue()) {
                    // An unknown key is ignored, but its value must still be well-formed, or the
                    // cursor could not reach the next member.
                    return bad(u"malformed value"_s);
                }
                in.skipSpace();
                if (in.consume('}'))
                    break;
                if (!in.consume(','))
                    return bad(u"expected , or }"_s);
                in.skipSpace();
            }
        }
        // Tests that the key occurred, not that its text is filled: an empty subtitle passes.
        for (int f = 0; f < FieldCount; ++f) {
            if (!seen[f])
                return bad(u"missing key \"%1\""_s.arg(QLatin1StringView(names[f].data(), names[f].size())));
        }
        if (!isPrivate)
            return bad(u"missing key \"isPrivate\""_s);
        // The kind is converted only here, after the closing brace, so an unknown one is reported
        // after any missing key.
        const auto kind = kindFromRaw(texts[KindField]);
        if (!kind)
            return bad(u"unknown kind \"%1\""_s.arg(texts[KindField]));
        return Item(std::move(texts[Id]), *kind, std::move(texts[Title]), std::move(texts[Subtitle]),
                    std::move(texts[Url]), *isPrivate, std::move(pushedAt), marks);
    }
};

} // namespace

std::optional<Items> decodeList(QByteArrayView json, DecodeError *error)
{
    ItemListReader reader(json);
    auto items = reader.readDocument();
    // The caller's error is written only on failure; on success it keeps whatever it held.
    if (!items && error)
        error->message = reader.message;
    return items;
}

} // namespace velkarin::ItemJson
