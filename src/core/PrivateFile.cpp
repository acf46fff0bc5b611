#include "core/PrivateFile.h"

#include <QFile>

#include <cerrno>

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

} // namespace velkarin::PrivateFile
