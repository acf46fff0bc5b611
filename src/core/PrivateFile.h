#pragma once

#include <QByteArray>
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

} // namespace velkarin::PrivateFile
