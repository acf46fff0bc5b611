#include "github/PageValidators.h"

#include "core/Cache.h"
#include "core/ItemJson.h"
#include "core/PrivateFile.h"
#include "github/Logging.h"
#include "github/SsoHeader.h"
#include "github/WireJson.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace velkarin::PageValidators {

namespace {

// 26 pages of a few hundred bytes each, and 100 organisation ids; anything
// much larger is not ours.
constexpr qint64 maxFileBytes = 64 * 1024;
constexpr int maxPages = 64;
constexpr int maxPageItems = 100;
// 2: the binding, pages without an ETag, organisation ids and single sign-on notes.
// 3: organisation owners of repository pages.
constexpr int formatVersion = 3;

QString fingerprint(const Items &catalogue)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(ItemJson::encodeList(catalogue), QCryptographicHash::Sha256).toHex());
}

QJsonArray idArray(const QList<qint64> &ids)
{
    QJsonArray array;
    for (const qint64 id : ids)
        array.append(id);
    return array;
}

// Whole positive numbers, at most `max` of them; nothing when any is not.
std::optional<QList<qint64>> idList(const QJsonValue &value, qsizetype max)
{
    if (!value.isArray() || value.toArray().size() > max)
        return std::nullopt;
    QList<qint64> ids;
    for (const QJsonValue &element : value.toArray()) {
        // Ids up to 2^53 survive a JSON double; GitHub's are far below.
        const double number = element.toDouble(-1);
        if (!element.isDouble() || number < 1 || number > 9007199254740992.0 || number != qint64(number))
            return std::nullopt;
        ids.append(qint64(number));
    }
    return ids;
}

std::optional<Page> pageFrom(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    Page page{object.value("path"_L1).toString(), object.value("etag"_L1).toString().toLatin1(),
              object.value("count"_L1).toInt(-1), {}, std::nullopt};
    if (!page.path.startsWith(u'/') || !(page.etag.isEmpty() || isSendable(page.etag)) || page.count < 0
        || page.count > maxPageItems)
        return std::nullopt;
    if (object.contains("org_ids"_L1)) {
        const auto ids = idList(object.value("org_ids"_L1), maxPageItems);
        if (!ids || ids->size() != page.count)
            return std::nullopt;
        page.orgIds = *ids;
    }
    if (object.contains("org_owners"_L1)) {
        const QJsonValue owners = object.value("org_owners"_L1);
        if (!owners.isArray() || owners.toArray().size() > maxPageItems)
            return std::nullopt;
        for (const QJsonValue &owner : owners.toArray()) {
            const QString login = owner.toString();
            if (!owner.isString() || login.isEmpty() || login.size() > WireJson::maxLoginLength
                || page.orgOwners.contains(login))
                return std::nullopt;
            page.orgOwners.append(login);
        }
    }
    if (object.contains("sso_partial"_L1)) {
        page.ssoPartial = idList(object.value("sso_partial"_L1), SsoHeader::maxIds);
        if (!page.ssoPartial)
            return std::nullopt;
    }
    return page;
}

} // namespace

QString filePath()
{
    return filePath(QStringLiteral("default"));
}

QString filePath(const QString &accountId)
{
    // Beside the account's catalogue, named after it.
    QString path = Cache::filePath(accountId);
    path.chop(qsizetype(sizeof(".items") - 1));
    return path + u".etags"_s;
}

QString starredFilePath(const QString &accountId)
{
    QString path = Cache::starredFilePath(accountId);
    path.chop(qsizetype(sizeof(".starred") - 1));
    return path + u".starred-etags"_s;
}

bool isSendable(const QByteArray &etag)
{
    return !etag.isEmpty() && etag.size() <= 256
        && std::all_of(etag.begin(), etag.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

QList<Page> load(const Items &catalogue, const Binding &binding)
{
    return load(filePath(), catalogue, binding);
}

QList<Page> load(const QString &path, const Items &catalogue, const Binding &binding)
{
    // Only ever written 0600 by us: anything else was not.
    const PrivateFile::Contents file =
        PrivateFile::read(path, maxFileBytes, PrivateFile::OthersMayRead::Refused);
    if (file.state != PrivateFile::Contents::State::Read)
        return {};
    const QJsonObject root = QJsonDocument::fromJson(file.bytes).object();
    if (root.value("version"_L1).toInt() != formatVersion
        || root.value("api_base"_L1).toString() != binding.apiBase
        || root.value("web_base"_L1).toString() != binding.webBase
        || root.value("derivation"_L1).toInt(-1) != binding.derivation
        || root.value("catalogue_sha256"_L1).toString() != fingerprint(catalogue))
        return {};
    const QJsonArray array = root.value("pages"_L1).toArray();
    if (array.isEmpty() || array.size() > maxPages)
        return {};
    QList<Page> pages;
    qsizetype total = 0;
    for (const QJsonValue &value : array) {
        std::optional<Page> page = pageFrom(value);
        if (!page || std::any_of(pages.cbegin(), pages.cend(), [&page](const Page &p) { return p.path == page->path; }))
            return {};
        total += page->count;
        pages.append(std::move(*page));
    }
    // Every item of the catalogue came from one of the pages, in order.
    if (total != catalogue.size())
        return {};
    return pages;
}

void save(const QList<Page> &pages, const Items &catalogue, const Binding &binding)
{
    save(filePath(), pages, catalogue, binding);
}

void save(const QString &path, const QList<Page> &pages, const Items &catalogue, const Binding &binding)
{
    QJsonArray array;
    for (const Page &page : pages) {
        QJsonObject object{
            {"path"_L1, page.path}, {"etag"_L1, QString::fromLatin1(page.etag)}, {"count"_L1, page.count}};
        if (!page.orgIds.isEmpty())
            object.insert("org_ids"_L1, idArray(page.orgIds));
        if (page.ssoPartial)
            object.insert("sso_partial"_L1, idArray(*page.ssoPartial));
        if (!page.orgOwners.isEmpty())
            object.insert("org_owners"_L1, QJsonArray::fromStringList(page.orgOwners));
        array.append(object);
    }
    const QJsonObject root{{"version"_L1, formatVersion},
                           {"api_base"_L1, binding.apiBase},
                           {"web_base"_L1, binding.webBase},
                           {"derivation"_L1, binding.derivation},
                           {"catalogue_sha256"_L1, fingerprint(catalogue)},
                           {"pages"_L1, array}};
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
        remove(path);
        qCWarning(lcGitHub, "Velkarin: the pages' ETags were not saved; the next sync fetches every page");
    }
}

void remove()
{
    remove(filePath());
}

void remove(const QString &path)
{
    QFile::remove(path);
}

} // namespace velkarin::PageValidators
