#pragma once

#include "core/Item.h"
#include "core/ShownCatalogue.h"
#include "core/Sites.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// Searches asked by other programs (the desktop's launcher, the command line)
// get the panel's treatment: one ranking, a bounded query, bounded results.
namespace velkarin::LauncherQuery {

// Far longer than anyone types; a caller cannot make us fold megabytes.
inline constexpr qsizetype maxQueryLength = 256;
inline constexpr qsizetype maxTerms = 32;
// What a result may carry: GitHub's own limits, with headroom.
inline constexpr qsizetype maxTitleLength = 255;
inline constexpr qsizetype maxSubtitleLength = 100;
inline constexpr qsizetype maxUrlLength = 2048;

// The launcher's terms as one query: trimmed, blank ones dropped, joined by a
// space; at most maxTerms terms and maxQueryLength characters.
QString fromTerms(const QStringList &terms);
// At most maxQueryLength characters, never ending inside a surrogate pair.
QString capped(const QString &query);

struct Match {
    Item item;
    int score = 0; // Search::score: 1000 for an exact title, down to 60; 0 unscored
};

// The panel's ranking (ShownCatalogue::filter) on the capped query, with each
// result's score. Items whose URL the panel would not open for its account's
// web base (or longer than maxUrlLength) are left out: a launcher must not
// offer what cannot be opened.
QList<Match> rank(const ShownCatalogue &shown, const QString &query, const Sites &sites);

// For launchers that filter themselves, an empty (or blank) query lists the
// whole catalogue (at most maxListed openable items, in the panel's order for
// an empty query); any other query is rank().
QList<Match> list(const ShownCatalogue &shown, const QString &query, const Sites &sites);
inline constexpr qsizetype maxListed = 10000;

// One line of at most `maxLength` characters: control characters and line
// breaks become spaces; a longer text ends in "…".
QString oneLine(const QString &text, qsizetype maxLength);

} // namespace velkarin::LauncherQuery
