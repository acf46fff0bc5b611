#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace velkarin::PrivateFile {

// Whether a file that others may read, though not write (its group may: user-
// private groups), is read. The catalogue of an earlier version was saved with
// the umask, 0644 or 0664, and must still load (its next save makes it 0600);
// files that only ever were 0600 say Refused.
enum class OthersMayRead { Refused, Accepted };

struct Contents {
    enum class State { Read, Absent, Unusable };
    State state = State::Absent;
    QByteArray bytes;
    // For Unusable: why, in a few words ("a link", "another user's").
    QString problem;
};

// The whole of a file that only this user should have written. Another
// program or user may have put anything at the path: no link is followed, and
// only a regular file of at most `maxBytes`, owned by us and writable by no
// one else, is read; a FIFO or a device is never waited on. A file that
// changes size while it is read is Unusable.
[[nodiscard]] Contents read(const QString &path, qint64 maxBytes, OthersMayRead othersMayRead);

struct Written {
    enum class Outcome {
        Written,
        FolderCannotBeMade,       // the folder or one above it cannot be made
        FolderNotOurs,            // a link, a file or another user's where the folder goes
        FolderCannotBeRestricted, // the folder cannot be made 0700
        PathBlocked,              // not a regular file at the path, and it cannot be removed
        WriteFailed,              // no room, no permission, or the rename failed; the old file is kept
    };
    Outcome outcome = Outcome::Written;
    // For any other outcome: what failed and why, for the log ("the folder
    // /x cannot be made: Not a directory").
    QString problem;
};

// Replaces the file at `path` with `bytes` atomically: readers see the old or
// the new file whole, and a failed write keeps the old one. The folder is
// made (or repaired to) 0700 and the file 0600, whatever the umask; a link at
// the path is replaced, not followed. Safe from any thread.
[[nodiscard]] Written write(const QString &path, QByteArrayView bytes);

} // namespace velkarin::PrivateFile
