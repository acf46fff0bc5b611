#include "core/RecentItems.h"

#include "core/Logging.h"
#include "core/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace velkarin {

namespace {

constexpr int fileVersion = 1;
// Another machine's clock, or ours set back: an open a little ahead of now
// is kept, one further ahead cannot be real and would stay first for ever.
constexpr std::chrono::days clockSkew{1};

qint64 seconds(std::chrono::days days)
{
    return std::chrono::duration_cast<std::chrono::seconds>(days).count();
}

// What the file holds: UTC to the second.
QDateTime toStored(const QDateTime &time)
{
    return QDateTime::fromSecsSinceEpoch(time.toSecsSinceEpoch()).toUTC();
}

// Spelled out: Qt::ISODate writes "+00:00" for some UTC times and "Z" for others.
QString timeText(const QDateTime &time)
{
    return time.toUTC().toString(u"yyyy-MM-dd'T'HH:mm:ss'Z'");
}

// Only the form this class writes ("2026-12-18T03:00:00Z"): the file is
// outside input, and a looser parse would accept local times and offsets.
std::optional<QDateTime> parseTime(const QString &text)
{
    static constexpr QLatin1StringView pattern{"dddd-dd-ddTdd:dd:ddZ"};
    if (text.size() != pattern.size())
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool matches = pattern[i] == u'd' ? (text[i] >= u'0' && text[i] <= u'9') : text[i] == pattern[i];
        if (!matches)
            return std::nullopt;
    }
    const QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid())
        return std::nullopt;
    return time.toUTC();
}

// An entry's opens newest first, without those that cannot count at `now`,
// at most maxTimes of them.
void keepCountableOpens(QList<QDateTime> &opened, const QDateTime &now)
{
    const QDateTime oldest = now.addSecs(-seconds(RecentItems::maxAge));
    const QDateTime newest = now.addSecs(seconds(clockSkew));
    opened.removeIf([&](const QDateTime &time) { return time < oldest || time > newest; });
    std::sort(opened.begin(), opened.end(), std::greater<>());
    if (opened.size() > RecentItems::maxTimes)
        opened.resize(RecentItems::maxTimes);
}

// One entry of the file; nothing when it is not well formed. A well-formed
// open that cannot count any more is left for keepCountableOpens().
std::optional<RecentItems::Entry> readEntry(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue url = object.value("url"_L1);
    const QJsonValue opened = object.value("opened"_L1);
    if (!url.isString() || url.toString().isEmpty() || !opened.isArray())
        return std::nullopt;
    RecentItems::Entry entry{url.toString(), {}};
    for (const QJsonValue &time : opened.toArray()) {
        const std::optional<QDateTime> parsed = time.isString() ? parseTime(time.toString()) : std::nullopt;
        if (!parsed)
            return std::nullopt;
        entry.opened.append(*parsed);
    }
    if (entry.opened.isEmpty())
        return std::nullopt;
    return entry;
}

} // namespace

QString RecentItems::filePath()
{
    // By hand: QStandardPaths has no state location before Qt 6.7. A relative
    // XDG_STATE_HOME is ignored, as the XDG base directory rules say.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + "/.local/state"_L1;
    return state + "/velkarin/recent.json"_L1;
}

RecentItems RecentItems::load(const QString &path, const QDateTime &now)
{
    const PrivateFile::Contents file = PrivateFile::read(path, maxFileBytes, PrivateFile::OthersMayRead::Refused);
    RecentItems recent;
    if (file.state == PrivateFile::Contents::State::Absent)
        return recent;
    QString problem = file.problem;
    QJsonArray entries;
    if (file.state == PrivateFile::Contents::State::Read) {
        const QJsonDocument document = QJsonDocument::fromJson(file.bytes);
        const QJsonValue version = document.object().value("version"_L1);
        const QJsonValue list = document.object().value("entries"_L1);
        if (!document.isObject() || !list.isArray())
            problem = u"damaged"_s;
        else if (!version.isDouble() || version.toDouble() != fileVersion)
            problem = u"an unknown version"_s;
        else
            entries = list.toArray();
    }
    if (!problem.isEmpty()) {
        qCWarning(lcCache, "Velkarin: recent items not used: %s cannot be used (%s)", qUtf8Printable(path),
                  qUtf8Printable(problem));
        return recent;
    }

    // The file is outside input: its entries are merged, ordered and bounded
    // here as record() would have left them.
    const QDateTime at = toStored(now);
    QHash<QString, qsizetype> indexOf;
    for (const QJsonValue &value : std::as_const(entries)) {
        std::optional<Entry> entry = readEntry(value);
        if (!entry)
            continue;
        const auto seen = indexOf.constFind(entry->url);
        if (seen != indexOf.cend()) {
            recent.m_entries[*seen].opened.append(entry->opened);
        } else {
            indexOf.insert(entry->url, recent.m_entries.size());
            recent.m_entries.append(std::move(*entry));
        }
    }
    for (Entry &entry : recent.m_entries)
        keepCountableOpens(entry.opened, at);
    recent.m_entries.removeIf([](const Entry &entry) { return entry.opened.isEmpty(); });
    std::stable_sort(recent.m_entries.begin(), recent.m_entries.end(),
                     [](const Entry &a, const Entry &b) { return a.opened.first() > b.opened.first(); });
    if (recent.m_entries.size() > maxEntries)
        recent.m_entries.resize(maxEntries);
    return recent;
}

bool RecentItems::save(const QString &path) const
{
    QJsonArray entries;
    for (const Entry &entry : m_entries) {
        QJsonArray opened;
        for (const QDateTime &time : entry.opened)
            opened.append(timeText(time));
        entries.append(QJsonObject{{"url"_L1, entry.url}, {"opened"_L1, opened}});
    }
    const QJsonObject root{{"version"_L1, fileVersion}, {"entries"_L1, entries}};
    const PrivateFile::Written written = PrivateFile::write(path, QJsonDocument(root).toJson(QJsonDocument::Compact));
    if (written.outcome != PrivateFile::Written::Outcome::Written) {
        qCWarning(lcCache, "Velkarin: recent items not saved: %s", qUtf8Printable(written.problem));
        return false;
    }
    return true;
}

bool RecentItems::remove(const QString &path)
{
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return true;
    qCWarning(lcCache, "Velkarin: recent items not removed: %s: %s", qUtf8Printable(path), std::strerror(errno));
    return false;
}

void RecentItems::record(const QString &url, const QDateTime &now)
{
    // An empty page could never be loaded back.
    if (url.isEmpty())
        return;
    const QDateTime at = toStored(now);
    Entry entry{url, {}};
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&url](const Entry &e) { return e.url == url; });
    if (found != m_entries.end()) {
        entry = std::move(*found);
        m_entries.erase(found);
    }
    entry.opened.prepend(at);
    m_entries.prepend(std::move(entry));
    for (Entry &e : m_entries)
        keepCountableOpens(e.opened, at);
    m_entries.removeIf([](const Entry &e) { return e.opened.isEmpty(); });
    if (m_entries.size() > maxEntries)
        m_entries.resize(maxEntries);
}

bool RecentItems::recordOpen(const QString &path, const QString &url, const QDateTime &now, RecentItems *recorded)
{
    RecentItems recent = load(path, now);
    recent.record(url, now);
    const bool saved = recent.save(path);
    if (recorded)
        *recorded = std::move(recent);
    return saved;
}

double RecentItems::frecency(const Entry &entry, const QDateTime &now)
{
    const double halfLifeSeconds = double(seconds(halfLife));
    double sum = 0;
    for (const QDateTime &time : entry.opened) {
        // An open a little in the future (another clock) counts as now.
        const double age = std::max<qint64>(0, time.secsTo(now));
        sum += std::exp2(-age / halfLifeSeconds);
    }
    return sum;
}

QHash<QString, double> RecentItems::frecencies(const QDateTime &now) const
{
    QHash<QString, double> result;
    result.reserve(m_entries.size());
    for (const Entry &entry : m_entries)
        result.insert(entry.url, frecency(entry, now));
    return result;
}

} // namespace velkarin
