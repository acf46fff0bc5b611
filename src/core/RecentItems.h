#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <chrono>

namespace velkarin {

// What the user opened through Velkarin (the panel, the launchers,
// `--open`), most recent first: each item's page and the last few times it
// was opened. Nothing else is kept, and never a token. Kept in
// $XDG_STATE_HOME/velkarin/recent.json (normally ~/.local/state/velkarin/).
class RecentItems
{
public:
    static constexpr qsizetype maxEntries = 500;
    // Opens kept per entry, the newest.
    static constexpr qsizetype maxTimes = 10;
    static constexpr std::chrono::days maxAge{90};
    // An open counts half as much after this long (frecency()).
    static constexpr std::chrono::days halfLife{14};
    // Far above 500 entries of 10 times each.
    static constexpr qint64 maxFileBytes = 4 * 1024 * 1024;

    struct Entry {
        QString url;
        // Newest first, UTC, at most maxTimes, never empty.
        QList<QDateTime> opened;
        friend bool operator==(const Entry &, const Entry &) = default;
    };

    static QString filePath();

    // The saved list, without the entries (and opens) older than maxAge at
    // `now`; empty when there is no file, and when it cannot be used: a link,
    // not a regular file, another user's, writable by others, larger than
    // maxFileBytes, damaged or of another version (then it is logged and left
    // until the next save). An entry that is not well formed is dropped alone;
    // opens more than a day ahead of `now` are dropped too.
    static RecentItems load(const QString &path, const QDateTime &now);
    // Replaces the file atomically: 0600, in a folder made (or repaired to)
    // 0700; a link at the path is replaced, not followed. False (logged) when
    // it could not be written; the old file is kept then.
    bool save(const QString &path) const;
    // Deletes the file; false (logged) when one is still there.
    static bool remove(const QString &path);

    // `url` opened at `now`: its entry moves first, with `now` as its newest
    // open. Entries past maxEntries (the least recent) and opens past
    // maxTimes or older than maxAge are dropped.
    void record(const QString &url, const QDateTime &now);
    // load(), record() and save() in one: what a process that opens one page
    // does. `recorded`, when given, receives the list as saved.
    static bool recordOpen(const QString &path, const QString &url, const QDateTime &now,
                           RecentItems *recorded = nullptr);

    const QList<Entry> &entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }

    // Recency and frequency in one number: the sum, over the entry's kept
    // opens, of 0.5 ^ (age / halfLife). An open now counts 1, one two weeks
    // ago 0.5; ten opens last month outweigh one yesterday.
    static double frecency(const Entry &entry, const QDateTime &now);
    // Every entry's frecency, by page.
    QHash<QString, double> frecencies(const QDateTime &now) const;

    friend bool operator==(const RecentItems &, const RecentItems &) = default;

private:
    QList<Entry> m_entries;
};

} // namespace velkarin
