#include "core/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velkarin::PrivateFile {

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

Contents unusable(const char *problem)
{
    return Contents{Contents::State::Unusable, {}, QString::fromLatin1(problem)};
}

Written notWritten(Written::Outcome outcome, const QString &problem)
{
    return Written{outcome, problem};
}

// The folder for a private file: ours alone (0700), also when an earlier
// version or the umask made it readable by others. A link or a non-folder is
// refused.
Written preparePrivateFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    const auto cannotMake = [&folder] {
        return notWritten(Written::Outcome::FolderCannotBeMade,
                          QStringLiteral("the folder %1 cannot be made: %2")
                              .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    };
    if (!QDir().mkpath(QFileInfo(folder).absolutePath()))
        return cannotMake();
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return cannotMake();
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return cannotMake();
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return notWritten(Written::Outcome::FolderNotOurs,
                          QStringLiteral("%1 is not a folder of ours (a link, a file or another user's)").arg(folder));
    if ((info.st_mode & 07777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return notWritten(Written::Outcome::FolderCannotBeRestricted,
                          QStringLiteral("the folder %1 cannot be made private (0700): %2")
                              .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    return Written{};
}

} // namespace

Contents read(const QString &path, qint64 maxBytes, OthersMayRead othersMayRead)
{
    // The descriptor is checked, not the path: what is read is what was checked.
    const QByteArray encoded = QFile::encodeName(path);
    const Descriptor file{::open(encoded.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0)
        return errno == ENOENT ? Contents{} : unusable(errno == ELOOP ? "a link" : "not readable");
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode))
        return unusable("not a regular file");
    if (info.st_uid != ::geteuid())
        return unusable("another user's");
    // An earlier version saved the catalogue with the umask: 0664 under the
    // user-private groups of umask 002, where the group is the user alone.
    const mode_t othersWrite = othersMayRead == OthersMayRead::Accepted ? S_IWOTH : (S_IWGRP | S_IWOTH);
    if (info.st_mode & othersWrite)
        return unusable("writable by others");
    if (othersMayRead == OthersMayRead::Refused && (info.st_mode & (S_IRWXG | S_IRWXO)))
        return unusable("readable by others");
    if (info.st_size > maxBytes)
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
    // A file that changed size while we read it is a torn read.
    char extra = 0;
    if (got != bytes.size() || ::read(file.fd, &extra, 1) > 0)
        return unusable("changed while read");
    return Contents{Contents::State::Read, std::move(bytes), {}};
}

Written write(const QString &path, QByteArrayView bytes)
{
    Written folder = preparePrivateFolder(QFileInfo(path).absolutePath());
    if (folder.outcome != Written::Outcome::Written)
        return folder;
    // A link (or anything but a regular file) at the path is replaced, never
    // written through: QSaveFile would write to the link's target.
    struct stat info {};
    const QByteArray encoded = QFile::encodeName(path);
    if (::lstat(encoded.constData(), &info) == 0 && !S_ISREG(info.st_mode) && ::unlink(encoded.constData()) != 0)
        return notWritten(Written::Outcome::PathBlocked,
                          QStringLiteral("%1 is not a regular file and cannot be removed").arg(path));
    // QSaveFile writes a temporary file beside the target and renames it over
    // the target on commit; it never falls back to writing in place.
    QSaveFile file(path);
    // For the user's eyes only, whatever the umask.
    const bool written = file.open(QIODevice::WriteOnly)
        && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && file.write(bytes.data(), bytes.size()) == bytes.size() && file.commit();
    if (!written) {
        const QString problem = QStringLiteral("writing %1 failed: %2").arg(path, file.errorString());
        file.cancelWriting();
        return notWritten(Written::Outcome::WriteFailed, problem);
    }
    return Written{};
}

} // namespace velkarin::PrivateFile
