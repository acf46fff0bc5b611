/*
 * Turns outside search text into bounded queries and answers them from the shown catalogue.
 * Queries go through capped() before they filter anything, and a match is kept only if offered()
 * accepts its URL against the web base of its own account. list() hands non-blank queries to
 * rank() and otherwise walks the catalogue unscored.
 */
#include "core/LauncherQuery.h"

#include "core/ItemUrl.h"
#include "core/Search.h"

namespace velkarin::LauncherQuery {

QString capped(const QString &query)
{
    if (query.size() <= maxQueryLength)
        return query;
    qsizetype end = maxQueryLength;
    // A cut at 256 may split a surrogate pair; a high surrogate at index 255 is then dropped,
    // leaving 255 units.
    if (query.at(end - 1).isHighSurrogate())
        --end;
    return query.left(end);
}

QString fromTerms(const QStringList &terms)
{
    QStringList kept;
    // Blank terms are skipped, but not without end.
    for (const QString &term : terms.mid(0, 4 * maxTerms)) {
        if (kept.size() == maxTerms)
            break;
        const QString trimmed = capped(term).trimmed();
        if (!trimmed.isEmpty())
            kept << trimmed;
    }
    // Each term is capped alone, yet 32 terms of 256 joined by spaces would reach 8223, so the
    // whole is capped again.
    return capped(kept.join(u' '));
}

namespace {

bool offered(const Item &item, const Sites &sites)
{
    return item.url().size() <= maxUrlLength
        && ItemUrl::isOpenable(QUrl(item.url(), QUrl::StrictMode), sites.baseOf(item));
}

} // namespace

QList<Match> rank(const ShownCatalogue &shown, const QString &query, const Sites &sites)
{
    const QString q = capped(query);
    QList<Match> matches;
    for (const Item &item : shown.filter(q).items) {
        if (offered(item, sites))
            matches.append({item, Search::score(item, q)});
    }
    return matches;
}

QList<Match> list(const ShownCatalogue &shown, const QString &query, const Sites &sites)
{
    if (!capped(query).trimmed().isEmpty())
        return rank(shown, query, sites);
    QList<Match> listed;
    for (const Item &item : shown.all()) {
        if (listed.size() == maxListed)
            break;
        if (offered(item, sites))
            listed.append({item, 0});
    }
    return listed;
}

QString oneLine(const QString &text, qsizetype maxLength)
{
    // One place is kept for the ellipsis: with maxLength 10, a text of 11 keeps 9 characters and
    // ends up at 10.
    QString line = text.size() > maxLength ? text.left(maxLength - 1) : text;
    if (!line.isEmpty() && line.back().isHighSurrogate())
        line.chop(1);
    for (QChar &c : line) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph)
            c = u' ';
    }
    if (text.size() > maxLength)
        line += QChar(0x2026);
    return line;
}

} // namespace velkarin::LauncherQuery
