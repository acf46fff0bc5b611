/*
 * Keeps each account's item list in a file under the user's cache folder. A read passes through
 * PrivateFile, which yields bytes or a refusal, then through ItemJson, and ends as Read, Absent or
 * Unusable. A save encodes the list first and maps the write's outcome to a smaller set. Overloads
 * without a path or account forward to the account "default". Nothing is held between calls, so a
 * reader compares stamps to learn whether a file changed.
 */
#include "core/Cache.h"

#include "core/ItemJson.h"
#include "core/Logging.h"
#include "core/PrivateFile.h"

#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>

namespace velkarin::Cache {

QString filePath()
{
    return filePath(QStringLiteral("default"));
}

namespace {

// The id "a/b" with the suffix "items" gives "velkarin-a_b.items"; the id "default" gives
// "velkarin.items".
QString accountFile(const QString &accountId, const QString &suffix)
{
    QString id = accountId;
    for (QChar &c : id) {
        // The 0x80 test is needed because isLetterOrNumber also accepts letters such as é.
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'-' && c != u'_')
            c = u'_';
    }
    const QString name = accountId == QLatin1String("default") ? QStringLiteral("velkarin.") + suffix
                                                               : QStringLiteral("velkarin-%1.%2").arg(id, suffix);
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/velkarin/")
        + name;
}

} // namespace

QString filePath(const QString &accountId)
{
    return accountFile(accountId, QStringLiteral("items"));
}

QString starredFilePath(const QString &accountId)
{
    return accountFile(accountId, QStringLiteral("starred"));
}

Items load()
{
    return read().items;
}

Items load(const QString &path)
{
    return read(path).items;
}

Loaded read()
{
    return read(filePath());
}

Loaded read(const QString &path)
{
    // An earlier version saved the catalogue 0644: still read, made 0600 by the next save.
    PrivateFile::Contents file = PrivateFile::read(path, maxFileBytes, PrivateFile::OthersMayRead::Accepted);
    switch (file.state) {
    case PrivateFile::Contents::State::Absent:
        return Loaded{};
    case PrivateFile::Contents::State::Unusable:
        return Loaded{Loaded::State::Unusable, {}, std::move(file.problem), path};
    case PrivateFile::Contents::State::Read:
        break;
    }
    // Decoding is all or nothing: one bad element makes the whole file "damaged", not a shorter
    // list.
    std::optional<Items> items = ItemJson::decodeList(file.bytes);
    if (!items)
        return Loaded{Loaded::State::Unusable, {}, QStringLiteral("damaged"), path};
    return Loaded{Loaded::State::Read, std::move(*items), {}, {}};
}

std::optional<Stamp> stamp()
{
    return stamp(filePath());
}

std::optional<Stamp> stamp(const QString &path)
{
    struct stat info {};
    // lstat does not follow links, so a link gives no stamp even when it points to a regular file.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // Seconds are widened before the multiplication: 2 s and 5 ns become 2000000005.
    return Stamp{quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
                 qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

SaveOutcome save(const Items &items)
{
    return save(filePath(), items);
}

SaveOutcome save(const QString &path, const Items &items)
{
    // It lists private repositories: for the user's eyes only.
    const PrivateFile::Written written = PrivateFile::write(path, ItemJson::encodeList(items));
    // Logged before the outcomes are merged, because the caller no longer sees the detailed cause.
    if (written.outcome != PrivateFile::Written::Outcome::Written)
        qCWarning(lcCache, "Velkarin: catalogue not saved: %s", qUtf8Printable(written.problem));
    switch (written.outcome) {
    case PrivateFile::Written::Outcome::Written:
        return SaveOutcome::Saved;
    case PrivateFile::Written::Outcome::FolderCannotBeMade:
    case PrivateFile::Written::Outcome::FolderNotOurs:
    case PrivateFile::Written::Outcome::FolderCannotBeRestricted:
        return SaveOutcome::FolderRefused;
    case PrivateFile::Written::Outcome::PathBlocked:
        return SaveOutcome::PathBlocked;
    case PrivateFile::Written::Outcome::WriteFailed:
        break;
    }
    return SaveOutcome::WriteFailed;
}

} // namespace velkarin::Cache
