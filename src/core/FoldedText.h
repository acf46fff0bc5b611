#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <string>
#include <string_view>

namespace velkarin {

// A text prepared for matching: lower-cased (locale-independent) and in
// Normalization Form C, so canonically equivalent inputs give equal forms.
// Printable-ASCII texts are also kept as bytes for the fast path; every
// other text keeps its grapheme cluster boundaries so that matches never
// split a user-perceived character.
struct FoldedText {
    bool ascii = true;           // every character is printable ASCII
    std::string bytes;           // the folded text when ascii
    quint64 charMask = 0;        // which characters occur (see maskOf)
    QString text;                // the folded text when !ascii
    QList<qsizetype> boundaries; // grapheme boundaries of text, 0 and size() included

    static FoldedText fold(QStringView raw);
    // As fold(), but always in the Unicode form (text and boundaries).
    static FoldedText foldUnicode(QStringView raw);
    // Lower-cased subtitle, "/", lower-cased title.
    static FoldedText qualified(QStringView subtitle, QStringView title);
    // Trimmed of white space and line breaks at both ends, then folded.
    static FoldedText query(QStringView raw);

    // A 64-bit summary of which characters occur: when a query's mask has a bit
    // that a text's mask lacks, the query cannot occur in the text in any way.
    static quint64 maskOf(std::string_view bytes);
    static quint64 maskOf(QStringView text);

    bool isEmpty() const { return ascii ? bytes.empty() : text.isEmpty(); }
    bool isBoundary(qsizetype pos) const;
    QString toString() const;
    // The same folded text in the Unicode form.
    FoldedText toUnicode() const;

private:
    static FoldedText fromFolded(QString folded, bool keepAscii = true);
};

} // namespace velkarin
