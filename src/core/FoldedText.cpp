/*
 * Turns text into the folded form used for matching and tells where a match may begin or end.
 * Printable ASCII goes straight to bytes; other text is lower-cased, normalised and given to
 * fromFolded, which picks the form and records the boundaries. The result sits in either bytes or
 * text, as the ascii flag says, so code reading those fields must check the flag first. Masks are
 * taken from the folded form, so they compare only between folded texts.
 */
#include "core/FoldedText.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>

namespace velkarin {

namespace {

bool isPrintableAscii(char16_t c) { return c >= 0x20 && c < 0x7f; }

bool allPrintableAscii(QStringView s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return isPrintableAscii(c.unicode()); });
}

// Lower-cases printable ASCII straight into bytes; the common case of
// GitHub names, kept free of temporary QStrings.
void appendAsciiLower(std::string &out, QStringView s)
{
    const size_t at = out.size();
    out.resize(at + size_t(s.size()));
    char *dst = out.data() + at;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t u = s[i].unicode();
        dst[i] = static_cast<char>(u >= 'A' && u <= 'Z' ? u + 32 : u);
    }
}

QString lowerNfc(QStringView s)
{
    return s.toString().toLower().normalized(QString::NormalizationForm_C);
}

// Shared bits make a mask one-sided: a space (32) gets 40 + 32 % 23 = 49, and so does 'N' (78). A
// missing bit proves absence, a set bit proves nothing.
constexpr std::array<quint8, 128> maskBits = [] {
    // Letters, digits and the usual name punctuation get a bit each; the
    // rest of ASCII shares bits 40..62; bit 63 stands for any non-ASCII unit.
    std::array<quint8, 128> bits{};
    for (int c = 0; c < 128; ++c)
        bits[c] = quint8(40 + c % 23);
    for (int c = 'a'; c <= 'z'; ++c)
        bits[c] = quint8(c - 'a');
    for (int c = '0'; c <= '9'; ++c)
        bits[c] = quint8(26 + c - '0');
    bits['-'] = 36;
    bits['_'] = 37;
    bits['.'] = 38;
    bits['/'] = 39;
    return bits;
}();

} // namespace

// The 0x7f keeps the index inside the 128 entries whatever the byte; for ASCII it changes nothing.
quint64 FoldedText::maskOf(std::string_view bytes)
{
    quint64 mask = 0;
    for (char c : bytes)
        mask |= quint64(1) << maskBits[static_cast<unsigned char>(c) & 0x7f];
    return mask;
}

// ASCII characters get the same bits as in the byte overload, so an ASCII query can be tested
// against a Unicode text.
quint64 FoldedText::maskOf(QStringView text)
{
    quint64 mask = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        mask |= quint64(1) << (u < 0x80 ? maskBits[u] : 63);
    }
    return mask;
}

// Expects text that is already lower-cased and in NFC; it does neither itself.
FoldedText FoldedText::fromFolded(QString folded, bool keepAscii)
{
    FoldedText f;
    // Folding can turn other text into ASCII, as the Kelvin sign lower-cases to 'k', so the test
    // is made again here.
    if (keepAscii && allPrintableAscii(folded)) {
        f.bytes.reserve(folded.size());
        appendAsciiLower(f.bytes, folded);
        f.charMask = maskOf(f.bytes);
        return f;
    }
    f.ascii = false;
    f.text = std::move(folded);
    f.charMask = maskOf(QStringView(f.text));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, f.text);
    // The finder starts at 0 and reports only later positions, so 0 is added by hand. The list
    // must stay ascending for the binary search in isBoundary; an empty text gives just 0.
    f.boundaries.append(0);
    while (finder.toNextBoundary() != -1)
        f.boundaries.append(finder.position());
    if (f.boundaries.last() != f.text.size())
        f.boundaries.append(f.text.size());
    return f;
}

FoldedText FoldedText::fold(QStringView raw)
{
    if (allPrintableAscii(raw)) {
        FoldedText f;
        f.bytes.reserve(raw.size());
        appendAsciiLower(f.bytes, raw);
        f.charMask = maskOf(f.bytes);
        return f;
    }
    return fromFolded(lowerNfc(raw));
}

FoldedText FoldedText::foldUnicode(QStringView raw)
{
    return fromFolded(lowerNfc(raw), false);
}

FoldedText FoldedText::qualified(QStringView subtitle, QStringView title)
{
    // Both parts must be ASCII, as one form covers the joined text: "Octo" and "Cat" give
    // "octo/cat".
    if (allPrintableAscii(subtitle) && allPrintableAscii(title)) {
        FoldedText f;
        f.bytes.reserve(subtitle.size() + 1 + title.size());
        appendAsciiLower(f.bytes, subtitle);
        f.bytes.push_back('/');
        appendAsciiLower(f.bytes, title);
        f.charMask = maskOf(f.bytes);
        return f;
    }
    return fromFolded(lowerNfc(subtitle) + u'/' + lowerNfc(title));
}

FoldedText FoldedText::query(QStringView raw)
{
    // QChar::isSpace covers the Unicode white space and line-break characters
    // (Zs, Zl, Zp, TAB..CR, NEL), which is exactly what is trimmed.
    return fold(raw.trimmed());
}

bool FoldedText::isBoundary(qsizetype pos) const
{
    // Printable ASCII characters never join into clusters. The position is not checked against the
    // length.
    if (ascii)
        return true;
    return std::binary_search(boundaries.cbegin(), boundaries.cend(), pos);
}

FoldedText FoldedText::toUnicode() const
{
    return ascii ? fromFolded(toString(), false) : *this;
}

QString FoldedText::toString() const
{
    return ascii ? QString::fromLatin1(bytes.data(), qsizetype(bytes.size())) : text;
}

} // namespace velkarin
