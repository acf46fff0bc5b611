#pragma once

#include "core/Item.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace velkarin::Cache {

// $XDG_CACHE_HOME/velkarin/velkarin.items (normally ~/.cache/velkarin/): the
// first github.com account's catalogue, as it was before there were several.
QString filePath();
// One account's catalogue beside it: filePath() for the account "default",
// "velkarin-<accountId>.items" for any other. Characters of the id other than
// letters, digits, '-' and '_' become '_': the file stays in the folder.
QString filePath(const QString &accountId);
// The repositories the account has starred, in the same format beside its
// catalogue ("velkarin.starred", "velkarin-<accountId>.starred"): a separate
// file, so that a version without stars never takes them for the account's own.
QString starredFilePath(const QString &accountId);

// Every function below without a path works on filePath(); the others on the
// file at `path`, with the same rules.

// Far above a full catalogue (2,600 items take about 1 MB).
inline constexpr qint64 maxFileBytes = 16 * 1024 * 1024;

// The last saved catalogue; empty when there is none or it is damaged in any
// way, and when the path holds a link, anything but a regular file, another
// user's file or one that others may write, or more than maxFileBytes
// (PrivateFile). Such a file is left in place until the next save replaces it.
Items load();
Items load(const QString &path);

// load(), telling a missing catalogue from one that cannot be used.
struct Loaded {
    enum class State { Read, Absent, Unusable };
    State state = State::Absent;
    Items items;
    // For Unusable: why, in a few words ("not a regular file", "damaged").
    QString problem;
    // For Unusable: the file that could not be used.
    QString path;
};
[[nodiscard]] Loaded read();
[[nodiscard]] Loaded read(const QString &path);

// One version of the saved file: every save replaces the file (a new inode),
// and another program's write changes its size or time. Cheap to take (one
// lstat), so a reader can skip re-reading a file it already holds.
struct Stamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    friend bool operator==(const Stamp &, const Stamp &) = default;
    // When the file was written.
    QDateTime modified() const { return QDateTime::fromMSecsSinceEpoch(mtimeNs / 1000000, QTimeZone::utc()); }
};
// Nothing when there is no regular file at the path.
std::optional<Stamp> stamp();
std::optional<Stamp> stamp(const QString &path);

// Replaces the saved catalogue atomically: readers see the old or the new one
// whole, and a failed write keeps the old one. The folder is made (or
// repaired to) 0700 and the file 0600; a link at the path is replaced, not
// followed. Safe from any thread. A failure is logged with its cause.
enum class SaveOutcome {
    Saved,
    FolderRefused, // the folder cannot be made or made private (0700), or is not ours
    PathBlocked,   // something that is not a regular file sits at the path and cannot be removed
    WriteFailed,   // no room, no permission, or the rename failed; the old file is kept
};
[[nodiscard]] SaveOutcome save(const Items &items);
[[nodiscard]] SaveOutcome save(const QString &path, const Items &items);

} // namespace velkarin::Cache
