#include "FoldedText.h"

#include <QTextBoundaryFinder>
#include <algorithm>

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
    for (QChar c : s) {
        char16_t u = c.unicode();
        out.push_back(static_cast<char>(u >= 'A' && u <= 'Z' ? u + 32 : u));
    }
}

QString lowerNfc(QStringView s)
{
    return s.toString().toLower().normalized(QString::NormalizationForm_C);
}

} // namespace

FoldedText FoldedText::fromFolded(QString folded, bool keepAscii)
{
    FoldedText f;
    if (keepAscii && allPrintableAscii(folded)) {
        f.bytes.reserve(folded.size());
        appendAsciiLower(f.bytes, folded);
        return f;
    }
    f.ascii = false;
    f.text = std::move(folded);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, f.text);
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
    if (allPrintableAscii(subtitle) && allPrintableAscii(title)) {
        FoldedText f;
        f.bytes.reserve(subtitle.size() + 1 + title.size());
        appendAsciiLower(f.bytes, subtitle);
        f.bytes.push_back('/');
        appendAsciiLower(f.bytes, title);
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
