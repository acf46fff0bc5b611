#include "Cache.h"

#include "ItemJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace velkarin::Cache {

QString filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/velkarin/velkarin.items");
}

Items load()
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ItemJson::decodeList(file.readAll()).value_or(Items{});
}

bool save(const Items &items)
{
    const QString path = filePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // QSaveFile writes a temporary file beside the target and renames it over
    // the target on commit; it never falls back to writing in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray json = ItemJson::encodeList(items);
    if (file.write(json) != json.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace velkarin::Cache
