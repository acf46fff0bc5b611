#include "core/Cache.h"

#include "core/ItemJson.h"
#include "core/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velkarin::Cache {

QString filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/velkarin/velkarin.items");
}

namespace {

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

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

Loaded read()
{
    const auto unusable = [](const char *problem) {
        return Loaded{Loaded::State::Unusable, {}, QString::fromLatin1(problem)};
    };
    // Another program or user may have put anything at this path: follow no
    // link, accept only a regular file of a plausible size, and never wait on
    // a FIFO or a device.
    const QByteArray path = QFile::encodeName(filePath());
    const Descriptor file{::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0)
        return errno == ENOENT ? Loaded{} : unusable(errno == ELOOP ? "a link" : "not readable");
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode))
        return unusable("not a regular file");
    if (info.st_size > maxFileBytes)
        return unusable("too large");
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(file.fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    // A file that changed size while we read it is a torn read: not the catalogue.
    char extra = 0;
    if (got != bytes.size() || ::read(file.fd, &extra, 1) > 0)
        return unusable("changed while read");
    std::optional<Items> items = ItemJson::decodeList(bytes);
    if (!items)
        return unusable("damaged");
    return Loaded{Loaded::State::Read, std::move(*items), {}};
}

std::optional<Stamp> stamp()
{
    struct stat info {};
    if (::lstat(QFile::encodeName(filePath()).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return Stamp{quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
                 qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

SaveOutcome save(const Items &items)
{
    const QString path = filePath();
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
