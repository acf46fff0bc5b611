#include "launcher/CommandLineSearch.h"

#include "BuildConfig.h"
#include "core/Cache.h"
#include "core/ItemUrl.h"
#include "core/LauncherQuery.h"
#include "launcher/LauncherService.h"
#include "launcher/SearchRecord.h"
#include "platform/BusName.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace velkarin::CommandLineSearch {

namespace {

constexpr int busTimeoutMs = 3000;

// A call to the running instance; never starts one.
QDBusMessage askInstance(const QString &method, const QVariantList &arguments)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return {};
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromUtf8(build::appId), LauncherService::objectPath(),
                                                       u"org.velkarin.Velkarin.Search"_s, method);
    call.setArguments(arguments);
    call.setAutoStartService(false);
    return bus.call(call, QDBus::Block, busTimeoutMs);
}

bool nobodyRuns(const QDBusMessage &reply)
{
    // No bus at all gives no message; otherwise only "nobody owns the name" counts.
    return (reply.type() != QDBusMessage::ReplyMessage && reply.type() != QDBusMessage::ErrorMessage)
        || nameHasNoOwner(reply);
}

// The instance's answer, read one record at a time: whoever owns our name
// could send anything, so no more than we would print is ever decoded, and
// only pages the panel would open are kept.
QList<SearchRecord> readRecords(const QDBusArgument &argument, const Sites &sites)
{
    QList<SearchRecord> records;
    argument.beginArray();
    for (qsizetype seen = 0; !argument.atEnd() && seen < LauncherQuery::maxListed; ++seen) {
        QVariantMap map;
        argument.beginMap();
        for (int entries = 0; !argument.atEnd() && entries < 8; ++entries) {
            QString key;
            QDBusVariant value;
            argument.beginMapEntry();
            argument >> key >> value;
            argument.endMapEntry();
            map.insert(key, value.variant());
        }
        argument.endMap();
        const auto record = SearchRecord::fromMap(map);
        if (record && sites.baseFor(QUrl(record->url, QUrl::StrictMode)))
            records.append(*record);
    }
    argument.endArray();
    return records;
}

void printLine(std::FILE *out, const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), out);
    std::fputc('\n', out);
}

void say(std::FILE *err, const QString &text)
{
    std::fprintf(err, "velkarin: %s\n", qPrintable(text));
}

} // namespace

int search(const QString &query, bool json, const Sites &sites, const std::function<Cache::Loaded()> &readSaved,
           const std::function<ShownCatalogue(const Items &)> &shown, std::FILE *out, std::FILE *err)
{
    const QString capped = LauncherQuery::capped(query);
    QList<SearchRecord> records;
    // QtDBus demarshals the reply's maps into registered types only.
    qDBusRegisterMetaType<QList<QVariantMap>>();
    const QDBusMessage reply = askInstance(u"Search"_s, {capped});
    if (reply.type() == QDBusMessage::ReplyMessage && reply.signature() == "aa{sv}"_L1) {
        records = readRecords(reply.arguments().first().value<QDBusArgument>(), sites);
    } else {
        // No instance (or none that answers): the cache is the same catalogue
        // as of its last sync.
        const Cache::Loaded cache = readSaved();
        if (cache.state == Cache::Loaded::State::Absent) {
            say(err, u"no catalogue yet: start Velkarin and set a GitHub token"_s);
            return 1;
        }
        if (cache.state == Cache::Loaded::State::Unusable) {
            say(err, u"the cached catalogue cannot be used (%1): %2"_s.arg(cache.problem, cache.path));
            return 1;
        }
        const ShownCatalogue catalogue = shown ? shown(cache.items) : ShownCatalogue(cache.items);
        for (const LauncherQuery::Match &match : LauncherQuery::list(catalogue, capped, sites))
            records.append(SearchRecord::fromItem(match.item, sites));
    }
    for (const SearchRecord &record : records)
        printLine(out, json ? record.jsonLine(sites) : record.tabLine());
    std::fflush(out);
    return 0;
}

int open(const QString &url, const Sites &sites, std::FILE *err, const std::function<void(const QString &url)> &opened)
{
    if (url.size() > LauncherQuery::maxUrlLength || !sites.baseFor(QUrl(url, QUrl::StrictMode))) {
        QStringList hosts;
        for (const Sites::Site &site : sites.all())
            hosts << site.webBase.toString();
        if (hosts.isEmpty())
            hosts << sites.first().toString();
        say(err, u"not a page on %1; nothing opened"_s.arg(hosts.join(u" or "_s)));
        return 1;
    }
    const QDBusMessage reply = askInstance(u"Open"_s, {url});
    if (reply.type() == QDBusMessage::ReplyMessage) {
        if (reply.arguments().value(0).toBool())
            return 0;
        say(err, u"Velkarin refused to open it; nothing opened"_s);
        return 1;
    }
    // An instance that is there but slow may still open it: never a second time.
    if (!nobodyRuns(reply)) {
        say(err, u"the running Velkarin did not answer; nothing opened"_s);
        return 1;
    }
    // The URL goes to xdg-open as one argument, never through a shell.
    if (!QProcess::startDetached(u"xdg-open"_s, {url})) {
        say(err, u"could not start xdg-open"_s);
        return 1;
    }
    if (opened)
        opened(url);
    return 0;
}

} // namespace velkarin::CommandLineSearch
