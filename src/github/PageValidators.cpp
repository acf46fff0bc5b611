#include "github/PageValidators.h"

#include "core/ItemJson.h"
#include "github/Logging.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace velkarin::PageValidators {

namespace {

// 26 pages of a few hundred bytes each; anything much larger is not ours.
constexpr qint64 maxFileBytes = 64 * 1024;
constexpr int maxPages = 64;

QString fingerprint(const Items &catalogue)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(ItemJson::encodeList(catalogue), QCryptographicHash::Sha256).toHex());
}

} // namespace

QString filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/velkarin/velkarin.etags");
}

bool isSendable(const QByteArray &etag)
{
    return !etag.isEmpty() && etag.size() <= 256
        && std::all_of(etag.begin(), etag.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

QList<Page> load(const Items &catalogue)
{
    const QString path = filePath();
    struct stat info {};
    const QByteArray encoded = QFile::encodeName(path);
    if (::lstat(encoded.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxFileBytes)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.read(maxFileBytes));
    const QJsonObject root = document.object();
    if (root.value("version"_L1).toInt() != 1 || root.value("catalogue_sha256"_L1).toString() != fingerprint(catalogue))
        return {};
    const QJsonArray array = root.value("pages"_L1).toArray();
    if (array.isEmpty() || array.size() > maxPages)
        return {};
    QList<Page> pages;
    qsizetype total = 0;
    for (const QJsonValue &value : array) {
        const QJsonObject object = value.toObject();
        Page page{object.value("path"_L1).toString(), object.value("etag"_L1).toString().toLatin1(),
                  object.value("count"_L1).toInt(-1)};
        if (!page.path.startsWith(u'/') || !isSendable(page.etag) || page.count < 0 || page.count > 100)
            return {};
        total += page.count;
        pages.append(std::move(page));
    }
    // Every item of the catalogue came from one of the pages, in order.
    if (total != catalogue.size())
        return {};
    return pages;
}

void save(const QList<Page> &pages, const Items &catalogue)
{
    QJsonArray array;
    for (const Page &page : pages) {
        array.append(QJsonObject{{"path"_L1, page.path},
                                 {"etag"_L1, QString::fromLatin1(page.etag)},
                                 {"count"_L1, page.count}});
    }
    const QJsonObject root{{"version"_L1, 1}, {"catalogue_sha256"_L1, fingerprint(catalogue)}, {"pages"_L1, array}};
    const QString path = filePath();
    // A link at the path is replaced, never written through.
    struct stat info {};
    const QByteArray encoded = QFile::encodeName(path);
    if (::lstat(encoded.constData(), &info) == 0 && !S_ISREG(info.st_mode) && ::unlink(encoded.constData()) != 0)
        return;
    QSaveFile file(path);
    const QByteArray json = QJsonDocument(root).toJson(QJsonDocument::Compact);
    if (!(file.open(QIODevice::WriteOnly) && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
          && file.write(json) == json.size() && file.commit())) {
        file.cancelWriting();
        remove();
        qCWarning(lcGitHub, "Velkarin: the pages' ETags were not saved; the next sync fetches every page");
    }
}

void remove()
{
    QFile::remove(filePath());
}

} // namespace velkarin::PageValidators
