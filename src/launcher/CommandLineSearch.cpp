#include "CommandLineSearch.h"

#include "BuildConfig.h"
#include "Cache.h"
#include "ItemUrl.h"
#include "LauncherQuery.h"
#include "LauncherService.h"
#include "SearchRecord.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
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

int search(const QString &query, bool json, const QUrl &webBase, std::FILE *out, std::FILE *err)
{
    const QString capped = LauncherQuery::capped(query);
    QList<SearchRecord> records;
    qDBusRegisterMetaType<QList<QVariantMap>>();
    const QDBusMessage reply = askInstance(u"Search"_s, {capped});
    if (reply.type() == QDBusMessage::ReplyMessage && reply.signature() == "aa{sv}"_L1) {
        const auto maps = qdbus_cast<QList<QVariantMap>>(reply.arguments().first());
        for (const QVariantMap &map : maps) {
            if (records.size() == LauncherQuery::maxListed)
                break;
            if (const auto record = SearchRecord::fromMap(map))
                records.append(*record);
        }
    } else {
        // No instance (or none that answers): the cache is the same catalogue
        // as of its last sync.
        const Cache::Loaded cache = Cache::read();
        if (cache.state == Cache::Loaded::State::Absent) {
            say(err, u"no catalogue yet: start Velkarin and set a GitHub token"_s);
            return 1;
        }
        if (cache.state == Cache::Loaded::State::Unusable) {
            say(err, u"the cached catalogue cannot be used (%1): %2"_s.arg(cache.problem, Cache::filePath()));
            return 1;
        }
        for (const LauncherQuery::Match &match : LauncherQuery::list(cache.items, capped, webBase))
            records.append(SearchRecord::fromItem(match.item));
    }
    for (const SearchRecord &record : records)
        printLine(out, json ? record.jsonLine() : record.tabLine());
    std::fflush(out);
    return 0;
}

int open(const QString &url, const QUrl &webBase, std::FILE *err)
{
    if (url.size() > LauncherQuery::maxUrlLength || !ItemUrl::isOpenable(QUrl(url, QUrl::StrictMode), webBase)) {
        say(err, u"not a page on %1; nothing opened"_s.arg(webBase.toString()));
        return 1;
    }
    const QDBusMessage reply = askInstance(u"Open"_s, {url});
    if (reply.type() == QDBusMessage::ReplyMessage) {
        if (reply.arguments().value(0).toBool())
            return 0;
        say(err, u"Velkarin refused to open it; nothing opened"_s);
        return 1;
    }
    // The URL goes to xdg-open as one argument, never through a shell.
    if (!QProcess::startDetached(u"xdg-open"_s, {url})) {
        say(err, u"could not start xdg-open"_s);
        return 1;
    }
    return 0;
}

} // namespace velkarin::CommandLineSearch
