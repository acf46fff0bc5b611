#include "launcher/SearchRecord.h"

#include "core/ItemLinks.h"
#include "core/LauncherQuery.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace velkarin {

namespace {

SearchRecord bounded(SearchRecord record)
{
    record.title = LauncherQuery::oneLine(record.title, LauncherQuery::maxTitleLength);
    record.owner = LauncherQuery::oneLine(record.owner, LauncherQuery::maxSubtitleLength);
    record.account = LauncherQuery::oneLine(record.account, LauncherQuery::maxSubtitleLength);
    return record;
}

} // namespace

SearchRecord SearchRecord::fromItem(const Item &item, const Sites &sites)
{
    const Sites::Site *site = sites.siteOf(item);
    return bounded({item.title(), item.subtitle(), item.url(), item.kind() == Kind::Org, item.isPrivate(),
                    site ? site->label : QString()});
}

QVariantMap SearchRecord::toMap() const
{
    return {{u"title"_s, title},
            {u"owner"_s, owner},
            {u"url"_s, url},
            {u"kind"_s, organisation ? u"org"_s : u"repo"_s},
            {u"private"_s, isPrivate},
            {u"account"_s, account}};
}

std::optional<SearchRecord> SearchRecord::fromMap(const QVariantMap &map)
{
    const auto text = [&map](const QString &key) -> std::optional<QString> {
        const QVariant value = map.value(key);
        if (value.metaType().id() != QMetaType::QString)
            return std::nullopt;
        return value.toString();
    };
    const auto title = text(u"title"_s), owner = text(u"owner"_s), url = text(u"url"_s), kind = text(u"kind"_s);
    const QVariant isPrivate = map.value(u"private"_s);
    if (!title || !owner || !url || !kind || isPrivate.metaType().id() != QMetaType::Bool
        || url->size() > LauncherQuery::maxUrlLength || (*kind != u"repo"_s && *kind != u"org"_s))
        return std::nullopt;
    // An instance of an earlier version names no account.
    const QString account = map.contains(u"account"_s) ? text(u"account"_s).value_or(QString()) : QString();
    return bounded({*title, *owner, LauncherQuery::oneLine(*url, LauncherQuery::maxUrlLength), *kind == u"org"_s,
                    isPrivate.toBool(), account});
}

QByteArray SearchRecord::tabLine() const
{
    return (title + u'\t' + owner + u'\t' + url).toUtf8();
}

QByteArray SearchRecord::jsonLine(const Sites &sites) const
{
    QJsonObject object = QJsonObject::fromVariantMap(toMap());
    const QUrl webBase = sites.baseFor(QUrl(url, QUrl::StrictMode)).value_or(sites.first());
    if (!organisation) {
        // Derived from the page on the web base, as the panel's copy does.
        const Item item(url, Kind::Repo, title, owner, url, isPrivate, std::nullopt);
        if (const auto https = ItemLinks::httpsCloneUrl(item, webBase))
            object.insert(u"clone_https"_s, *https);
        if (const auto ssh = ItemLinks::sshCloneUrl(item, webBase))
            object.insert(u"clone_ssh"_s, *ssh);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace velkarin
