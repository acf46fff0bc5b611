#include "core/Cache.h"

#include "core/ItemJson.h"
#include "core/Logging.h"
#include "core/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace velkarin::Cache {

QString filePath()
{
    return filePath(QStringLiteral("default"));
}

namespace {

QString accountFile(const QString &accountId, const QString &suffix)
{
    QString id = accountId;
    for (QChar &c : id) {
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

namespace {

enum class Folder { Ready, CannotMake, NotOurs, CannotRestrict };

// The folder for the cache: ours alone (0700), also when an earlier version
// or the umask made it readable by others. A link or a non-folder is refused.
// With CannotMake and CannotRestrict, errno says why.
Folder preparePrivateFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (!QDir().mkpath(QFileInfo(folder).absolutePath()))
        return Folder::CannotMake;
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return Folder::CannotMake;
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return Folder::CannotMake;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return Folder::NotOurs;
    if ((info.st_mode & 07777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return Folder::CannotRestrict;
    return Folder::Ready;
}

} // namespace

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
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return Stamp{quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
                 qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

SaveOutcome save(const Items &items)
{
    return save(filePath(), items);
}

SaveOutcome save(const QString &path, const Items &items)
{
    const QString folder = QFileInfo(path).absolutePath();
    switch (preparePrivateFolder(folder)) {
    case Folder::Ready:
        break;
    case Folder::CannotMake:
        qCWarning(lcCache, "Velkarin: catalogue not saved: the folder %s cannot be made: %s", qUtf8Printable(folder),
                  std::strerror(errno));
        return SaveOutcome::FolderRefused;
    case Folder::NotOurs:
        qCWarning(lcCache, "Velkarin: catalogue not saved: %s is not a folder of ours (a link, a file or "
                           "another user's)",
                  qUtf8Printable(folder));
        return SaveOutcome::FolderRefused;
    case Folder::CannotRestrict:
        qCWarning(lcCache, "Velkarin: catalogue not saved: the folder %s cannot be made private (0700): %s",
                  qUtf8Printable(folder), std::strerror(errno));
        return SaveOutcome::FolderRefused;
    }
    // A link (or anything but a regular file) at the path is replaced, never
    // written through: QSaveFile would write to the link's target.
    struct stat info {};
    const QByteArray encoded = QFile::encodeName(path);
    if (::lstat(encoded.constData(), &info) == 0 && !S_ISREG(info.st_mode) && ::unlink(encoded.constData()) != 0) {
        qCWarning(lcCache, "Velkarin: catalogue not saved: %s is not a regular file and cannot be removed",
                  qUtf8Printable(path));
        return SaveOutcome::PathBlocked;
    }
    // QSaveFile writes a temporary file beside the target and renames it over
    // the target on commit; it never falls back to writing in place.
    QSaveFile file(path);
    const QByteArray json = ItemJson::encodeList(items);
    // It lists private repositories: for the user's eyes only, whatever the umask.
    const bool written = file.open(QIODevice::WriteOnly)
        && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && file.write(json) == json.size() && file.commit();
    if (!written) {
        qCWarning(lcCache, "Velkarin: catalogue not saved: writing %s failed: %s", qUtf8Printable(path),
                  qUtf8Printable(file.errorString()));
        file.cancelWriting();
        return SaveOutcome::WriteFailed;
    }
    return SaveOutcome::Saved;
}

} // namespace velkarin::Cache
