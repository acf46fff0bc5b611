/*
 * Checks the list of recently opened pages in memory and on disk. Opens are recorded with explicit
 * times, and the tests compare the resulting order, limits and scores; the same list is then
 * saved, loaded and removed under a temporary state folder that is emptied before every test and
 * row. The file tests also cover permissions, links and damaged content, where loading gives an
 * empty list and a warning. All times are offsets in seconds from one fixed moment, so results do
 * not depend on the clock.
 */
#include "core/RecentItems.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <sys/stat.h>
#include <unistd.h>

using namespace velkarin;
using namespace Qt::StringLiterals;

namespace {

using Entry = RecentItems::Entry;
using Entries = QList<Entry>;

constexpr qint64 minute = 60;
constexpr qint64 hour = 60 * minute;
constexpr qint64 day = 24 * hour;

// Every test's "now"; times are given as seconds from it.
const QDateTime base(QDate(2026, 12, 18), QTime(3, 0), QTimeZone::utc());

// Positive offsets lie after the fixed "now", negative ones before it.
QDateTime at(qint64 seconds)
{
    return base.addSecs(seconds);
}

// Keeps the order in which the times are given. Expected entries therefore have to list them
// newest first, as the class under test does.
Entry entry(const QString &url, const QList<qint64> &opened)
{
    Entry e{url, {}};
    for (qint64 seconds : opened)
        e.opened.append(at(seconds));
    return e;
}

QString page(int i)
{
    return u"https://github.com/bob/repo-%1"_s.arg(i);
}

// Entries as one line each, so that a failed comparison shows where they differ.
QString describe(const Entries &entries)
{
    QStringList lines;
    for (const Entry &e : entries) {
        QStringList times;
        for (const QDateTime &time : e.opened)
            times << time.toUTC().toString(u"yyyy-MM-dd'T'HH:mm:ss'Z'");
        lines << e.url + u": "_s + times.join(u' ');
    }
    return lines.join(u'\n');
}

// One entry of the file, as the file spells it.
QByteArray fileEntry(const QByteArray &url, const QList<qint64> &opened)
{
    QByteArray times;
    for (qint64 seconds : opened)
        times += (times.isEmpty() ? "\"" : ",\"") + at(seconds).toString(u"yyyy-MM-dd'T'HH:mm:ss'Z'").toLatin1() + '"';
    // The url goes in as raw JSON, so a caller brings its own quotes. That lets a row pass 42
    // where a string belongs.
    return "{\"url\":" + url + ",\"opened\":[" + times + "]}";
}

QByteArray document(const QList<QByteArray> &entries)
{
    return "{\"version\":1,\"entries\":[" + entries.join(',') + "]}";
}

// Uses lstat, so a link is reported as itself and not as its target. A missing path gives 0, which
// matches none of the expected modes.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Creates the parent folders as well. The mode is set by chmod once the bytes are written, because
// the mode given at creation would be narrowed by the umask.
bool writeFile(const QString &path, const QByteArray &bytes, mode_t mode = 0600)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush()
        && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // The marker text tells a missing file from an empty one when a comparison fails.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

// One call of record(): a page and its time in seconds from the fixed "now".
struct Open {
    QString url;
    qint64 at;
};

} // namespace

Q_DECLARE_METATYPE(Open)

class TestRecentItems : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests and deleted with the test object.
    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase();
    void init();
    void filePathFollowsXdgStateHome_data();
    void filePathFollowsXdgStateHome();
    void recordOrdersAndBounds_data();
    void recordOrdersAndBounds();
    void frecencyAtKnownAges_data();
    void frecencyAtKnownAges();
    void tenOpensLastMonthOutweighOneYesterday();
    void saveAndLoadRoundTripPrivately_data();
    void saveAndLoadRoundTripPrivately();
    void fileHoldsPagesAndTimesOnly();
    void loadTakesOnlyWhatCanBeUsed_data();
    void loadTakesOnlyWhatCanBeUsed();
    void failedSaveKeepsWhatWasThere();
    void recordOpenAddsToTheFile_data();
    void recordOpenAddsToTheFile();
    void removeDeletesTheFile_data();
    void removeDeletesTheFile();
};

void TestRecentItems::initTestCase()
{
    QVERIFY(dir.isValid());
    // Sends RecentItems::filePath() into the temporary folder, so that no test reads or replaces
    // the user's own list.
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.path()));
}

void TestRecentItems::init()
{
    // QTest calls this before each row too. The folder is recreated under the same path, so
    // XDG_STATE_HOME stays right.
    QDir(dir.path()).removeRecursively();
    QVERIFY(QDir().mkpath(dir.path()));
}

void TestRecentItems::filePathFollowsXdgStateHome_data()
{
    QTest::addColumn<QByteArray>("stateHome");
    QTest::addColumn<QString>("expected"); // %1: the temporary folder, %2: HOME
    QTest::newRow("an absolute XDG_STATE_HOME") << QByteArray("%1/state") << u"%1/state/velkarin/recent.json"_s;
    QTest::newRow("a relative XDG_STATE_HOME is ignored")
        << QByteArray("state") << u"%2/.local/state/velkarin/recent.json"_s;
    // Set but empty counts as not set, and the path falls back to .local/state under HOME.
    QTest::newRow("an empty XDG_STATE_HOME is ignored") << QByteArray() << u"%2/.local/state/velkarin/recent.json"_s;
}

void TestRecentItems::filePathFollowsXdgStateHome()
{
    QFETCH(QByteArray, stateHome);
    QFETCH(QString, expected);
    // Both variables are put back before the comparison: a failing QCOMPARE returns at once and
    // would leave the changed values to the tests that follow.
    const QByteArray homeBefore = qgetenv("HOME");
    const QByteArray stateBefore = qgetenv("XDG_STATE_HOME");
    const QString home = dir.filePath(u"home"_s);
    qputenv("HOME", QFile::encodeName(home));
    // Works on the fetched copy, not on the table. A row without %1 is passed on as it stands.
    qputenv("XDG_STATE_HOME", stateHome.replace("%1", QFile::encodeName(dir.path())));
    const QString path = RecentItems::filePath();
    qputenv("HOME", homeBefore);
    qputenv("XDG_STATE_HOME", stateBefore);
    QCOMPARE(path, expected.replace(u"%1"_s, dir.path()).replace(u"%2"_s, home));
}

void TestRecentItems::recordOrdersAndBounds_data()
{
    QTest::addColumn<QList<Open>>("opens"); // recorded in this order
    QTest::addColumn<Entries>("expected");

    const QString a = page(1);
    const QString b = page(2);
    const QString c = page(3);
    // Page 1 is opened at 0 and at 2 hours, page 2 at 1 hour. Page 1 ends up as one entry with
    // both times, ahead of page 2.
    QTest::newRow("a page opened again moves first, its newest open first")
        << QList<Open>{{a, 0}, {b, hour}, {a, 2 * hour}} << Entries{entry(a, {2 * hour, 0}), entry(b, {hour})};

    QList<Open> pages;
    Entries newest500;
    // The loop includes its upper end, so it records one page more than fits, each a minute after
    // the last.
    for (int i = 0; i <= RecentItems::maxEntries; ++i)
        pages.append({page(i), i * minute});
    // Runs from the newest page down and stops before 0: page 0 was opened first and is the one
    // dropped.
    for (int i = RecentItems::maxEntries; i > 0; --i)
        newest500.append(entry(page(i), {i * minute}));
    QTest::newRow("the 501st page drops the least recently opened") << pages << newest500;

    QList<Open> elevenOpens;
    QList<qint64> newest10;
    // As above for the times of one page: one open too many, with the open at 0 dropped.
    for (int i = 0; i <= RecentItems::maxTimes; ++i)
        elevenOpens.append({a, i * minute});
    for (int i = RecentItems::maxTimes; i > 0; --i)
        newest10.append(i * minute);
    QTest::newRow("the 11th open of a page drops its oldest") << elevenOpens << Entries{entry(a, newest10)};

    // The last record comes at 90 days and 30 minutes, so opens before the 30-minute mark expire.
    // Page 1 loses its open at 0 and keeps the one at 2 days; page 2, opened at 1 hour, stays.
    QTest::newRow("opens past 90 days go at the next record, and a page left with none")
        << QList<Open>{{a, 0}, {b, hour}, {a, 2 * day}, {c, 90 * day + 30 * minute}}
        << Entries{entry(c, {90 * day + 30 * minute}), entry(a, {2 * day}), entry(b, {hour})};
    // The limit itself still counts: the second record comes exactly 90 days after the first.
    QTest::newRow("an open exactly 90 days old is kept")
        << QList<Open>{{a, 0}, {b, 90 * day}} << Entries{entry(b, {90 * day}), entry(a, {0})};
    QTest::newRow("an empty page is not recorded") << QList<Open>{{a, 0}, {QString(), minute}}
                                                   << Entries{entry(a, {0})};
}

void TestRecentItems::recordOrdersAndBounds()
{
    QFETCH(QList<Open>, opens);
    QFETCH(Entries, expected);
    RecentItems recent;
    for (const Open &open : opens)
        recent.record(open.url, at(open.at));
    // The text comparison comes first for its readable failure. It shows whole seconds only, so
    // the entries themselves are compared after it.
    QCOMPARE(describe(recent.entries()), describe(expected));
    QVERIFY(recent.entries() == expected);
}

void TestRecentItems::frecencyAtKnownAges_data()
{
    QTest::addColumn<QList<qint64>>("opened");
    QTest::addColumn<double>("expected");
    // An open's weight halves every 14 days: 1 now, 0.5 after 14 days, 0.25 after 28. A page's
    // score is the sum, so all three together give 1.75.
    QTest::newRow("an open now counts 1") << QList<qint64>{0} << 1.0;
    QTest::newRow("an open two weeks ago counts half") << QList<qint64>{-14 * day} << 0.5;
    QTest::newRow("an open four weeks ago counts a quarter") << QList<qint64>{-28 * day} << 0.25;
    QTest::newRow("opens add up") << QList<qint64>{0, -14 * day, -28 * day} << 1.75;
    // An open in the future is not allowed to weigh more than 1, as the formula alone would make
    // it.
    QTest::newRow("an open a little ahead of now counts as now") << QList<qint64>{hour} << 1.0;
}

void TestRecentItems::frecencyAtKnownAges()
{
    QFETCH(QList<qint64>, opened);
    QFETCH(double, expected);
    QCOMPARE(RecentItems::frecency(entry(page(1), opened), base), expected);
}

void TestRecentItems::tenOpensLastMonthOutweighOneYesterday()
{
    QList<qint64> lastMonth;
    // Each open lies a minute further back than the one before, so record() gets them newest first
    // and has to cope with times that run backwards.
    for (int i = 0; i < 10; ++i)
        lastMonth.append(-30 * day - i * minute);
    RecentItems recent;
    for (qint64 seconds : std::as_const(lastMonth))
        recent.record(page(1), at(seconds));
    recent.record(page(2), at(-day));
    const QHash<QString, double> frecencies = recent.frecencies(base);
    QCOMPARE(frecencies.size(), 2);
    // Ten opens of about 0.23 each add up to about 2.26, against about 0.95 for a single open a
    // day old.
    QVERIFY2(frecencies.value(page(1)) > frecencies.value(page(2)),
             qPrintable(u"%1 against %2"_s.arg(frecencies.value(page(1))).arg(frecencies.value(page(2)))));
    // The table of all scores has to agree with the score computed for one entry.
    QCOMPARE(frecencies.value(page(2)), RecentItems::frecency(entry(page(2), {-day}), base));
}

void TestRecentItems::saveAndLoadRoundTripPrivately_data()
{
    QTest::addColumn<QString>("before");
    QTest::newRow("a new folder under umask 022") << u"nothing"_s;
    QTest::newRow("an earlier 0755 folder and 0644 file are repaired") << u"open-folder"_s;
    QTest::newRow("a link at the path is replaced, not followed") << u"link"_s;
}

void TestRecentItems::saveAndLoadRoundTripPrivately()
{
    QFETCH(QString, before);
    const QString path = RecentItems::filePath();
    const QString folder = QFileInfo(path).absolutePath();
    // The target of the link row. Its content is checked at the end to show that saving did not
    // write through the link.
    const QString victim = dir.filePath(u"someone-elses-file"_s);
    if (before == u"open-folder") {
        QVERIFY(writeFile(path, "{}", 0644));
        // Set explicitly, because the mode of a folder made by mkpath depends on the umask of
        // whoever runs the test.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    } else if (before == u"link") {
        QVERIFY(writeFile(victim, "precious", 0644));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::link(victim, path));
    }

    RecentItems recent;
    recent.record(page(1), at(-3 * day));
    recent.record(page(2), at(-day));
    // Stored to the second: the file keeps no more.
    recent.record(page(1), at(-hour).addMSecs(999));
    // Under this umask a plainly created folder and file would be readable by others, so save()
    // has to set the modes itself. The umask belongs to the whole process and is put back before
    // QVERIFY can return.
    const mode_t umaskBefore = ::umask(022);
    const bool saved = recent.save(path);
    ::umask(umaskBefore);
    QVERIFY(saved);

    // The folder is for its owner alone as well, whether it was just created or was there with
    // wider rights.
    QCOMPARE(modeOf(folder), mode_t(0700));
    QCOMPARE(modeOf(path), mode_t(0600));
    const RecentItems loaded = RecentItems::load(path, base);
    // Page 1 comes first because of its open an hour ago, though its other open is the oldest of
    // the three.
    QCOMPARE(describe(loaded.entries()), describe({entry(page(1), {-hour, -3 * day}), entry(page(2), {-day})}));
    // The file has no milliseconds, so this holds only if the 999 ms recorded above make no
    // difference in memory either.
    QVERIFY(loaded == recent);
    if (before == u"link")
        QCOMPARE(readFile(victim), QByteArray("precious"));
}

void TestRecentItems::fileHoldsPagesAndTimesOnly()
{
    RecentItems recent;
    recent.record(page(1), at(-day));
    recent.record(page(1), base);
    QVERIFY(recent.save(RecentItems::filePath()));
    const QJsonObject root = QJsonDocument::fromJson(readFile(RecentItems::filePath())).object();
    // QJsonObject returns its keys sorted, so "entries" comes before "version" whatever the order
    // in the file.
    QCOMPARE(root.keys(), (QStringList{u"entries"_s, u"version"_s}));
    QCOMPARE(root.value("version"_L1).toInt(), 1);
    const QJsonArray entries = root.value("entries"_L1).toArray();
    QCOMPARE(entries.size(), 1);
    // Comparing the whole object also catches any further member, such as a title, that would find
    // its way into the file.
    QCOMPARE(entries.first().toObject(),
             (QJsonObject{{"url"_L1, page(1)},
                          {"opened"_L1, QJsonArray{u"2026-12-18T03:00:00Z"_s, u"2026-12-17T03:00:00Z"_s}}}));
}

void TestRecentItems::loadTakesOnlyWhatCanBeUsed_data()
{
    // The kind says what stands at the path. The mode matters for "file" alone; the problem is the
    // reason expected in the warning.
    QTest::addColumn<QString>("kind"); // "file", "none", "link", "fifo", "oversized"
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("mode");
    QTest::addColumn<Entries>("expected");
    QTest::addColumn<QString>("problem"); // logged; empty: nothing is

    const QString a = page(1);
    const QString b = page(2);
    const QString c = page(3);
    // The page addresses hold no character that JSON would escape, so adding quotes is enough.
    const QByteArray qa = '"' + a.toLatin1() + '"';
    const QByteArray qb = '"' + b.toLatin1() + '"';
    const QByteArray qc = '"' + c.toLatin1() + '"';
    const QByteArray valid = document({fileEntry(qa, {-hour})});

    QTest::newRow("no file") << u"none"_s << QByteArray() << 0600 << Entries{} << QString();
    QTest::newRow("not JSON") << u"file"_s << QByteArray("recent") << 0600 << Entries{} << u"damaged"_s;
    // Cuts off the final "]}", so the entry is complete but the document is not.
    QTest::newRow("cut short") << u"file"_s << valid.left(valid.size() - 2) << 0600 << Entries{} << u"damaged"_s;
    QTest::newRow("an array, not an object") << u"file"_s << QByteArray("[]") << 0600 << Entries{} << u"damaged"_s;
    QTest::newRow("no entries") << u"file"_s << QByteArray("{\"version\":1}") << 0600 << Entries{} << u"damaged"_s;
    // An unknown version is refused as a whole, even though this document could be read as version
    // 1.
    QTest::newRow("a later version") << u"file"_s << QByteArray("{\"version\":2,\"entries\":[]}") << 0600 << Entries{}
                                     << u"an unknown version"_s;

    // One bad time costs the whole entry: page 2 goes although its first time is good. The entries
    // around it are not affected.
    QTest::newRow("an entry with a time that is not one is dropped, the others load")
        << u"file"_s
        << document({fileEntry(qa, {-hour}),
                     "{\"url\":" + qb + ",\"opened\":[\"2026-12-18T00:00:00Z\",\"yesterday\"]}",
                     fileEntry(qc, {-2 * hour})})
        << 0600 << Entries{entry(a, {-hour}), entry(c, {-2 * hour})} << QString();
    // The second time is the same instant as the first, written with an offset. Only times spelled
    // in UTC with a Z are taken.
    QTest::newRow("an entry with a local time is dropped")
        << u"file"_s
        << document({fileEntry(qa, {-hour}),
                     "{\"url\":" + qb + ",\"opened\":[\"2026-12-18T00:00:00Z\",\"2026-12-18T01:00:00+01:00\"]}"})
        << 0600 << Entries{entry(a, {-hour})} << QString();
    QTest::newRow("an entry with a time that is a number is dropped")
        << u"file"_s << document({fileEntry(qa, {-hour}), "{\"url\":" + qb + ",\"opened\":[1766026800]}"}) << 0600
        << Entries{entry(a, {-hour})} << QString();
    QTest::newRow("an entry whose url is not a string is dropped")
        << u"file"_s << document({fileEntry("42", {-hour}), fileEntry(qb, {-2 * hour})}) << 0600
        << Entries{entry(b, {-2 * hour})} << QString();
    QTest::newRow("an entry with an empty url is dropped")
        << u"file"_s << document({fileEntry("\"\"", {-hour}), fileEntry(qb, {-2 * hour})}) << 0600
        << Entries{entry(b, {-2 * hour})} << QString();
    QTest::newRow("an entry with no opens is dropped")
        << u"file"_s << document({fileEntry(qa, {}), fileEntry(qb, {-2 * hour})}) << 0600
        << Entries{entry(b, {-2 * hour})} << QString();
    QTest::newRow("an entry that is not an object is dropped")
        << u"file"_s << document({"\"x\"", fileEntry(qb, {-2 * hour})}) << 0600 << Entries{entry(b, {-2 * hour})}
        << QString();

    // Page 1 loses the open 2 days ahead and keeps the one an hour ahead. Page 2 is one second
    // past the limit and goes entirely; page 3 is exactly on it, stays, and comes first as the
    // latest.
    QTest::newRow("opens more than a day ahead are dropped, those within a day kept")
        << u"file"_s << document({fileEntry(qa, {2 * day, hour}), fileEntry(qb, {day + 1}), fileEntry(qc, {day})})
        << 0600 << Entries{entry(c, {day}), entry(a, {hour})} << QString();
    // Page 1 loses the open that is one second too old. Page 2 has no open left and goes with its
    // last one.
    QTest::newRow("opens older than 90 days are dropped, one exactly 90 days old kept")
        << u"file"_s << document({fileEntry(qa, {-90 * day - 1, -90 * day}), fileEntry(qb, {-100 * day})}) << 0600
        << Entries{entry(a, {-90 * day})} << QString();
    QTest::newRow("entries and opens are put back in order")
        << u"file"_s << document({fileEntry(qa, {-3 * day, -day}), fileEntry(qb, {-2 * hour})}) << 0600
        << Entries{entry(b, {-2 * hour}), entry(a, {-day, -3 * day})} << QString();
    // The two entries hold twelve different opens, from 1 to 12 hours ago and out of order.
    // Merging has to come before sorting and cutting, so that the ones 11 and 12 hours old are
    // dropped.
    QTest::newRow("a page listed twice merges into its 10 newest opens")
        << u"file"_s
        << document({fileEntry(qa, {-7 * hour, -2 * hour, -9 * hour, -4 * hour, -11 * hour, -6 * hour}),
                     fileEntry(qb, {-day}),
                     fileEntry(qa, {-hour, -8 * hour, -3 * hour, -12 * hour, -5 * hour, -10 * hour})})
        << 0600
        << Entries{entry(a, {-hour, -2 * hour, -3 * hour, -4 * hour, -5 * hour, -6 * hour, -7 * hour, -8 * hour,
                             -9 * hour, -10 * hour}),
                   entry(b, {-day})}
        << QString();

    QList<QByteArray> oldestFirst;
    Entries newest500;
    // Written oldest first, so a loader that took the first 500 entries it met would keep the
    // wrong ones: the page to be dropped heads the list.
    for (int i = RecentItems::maxEntries; i >= 0; --i)
        oldestFirst.append(fileEntry('"' + page(i).toLatin1() + '"', {-i * minute}));
    for (int i = 0; i < RecentItems::maxEntries; ++i)
        newest500.append(entry(page(i), {-i * minute}));
    QTest::newRow("501 entries keep the 500 most recently opened")
        << u"file"_s << document(oldestFirst) << 0600 << newest500 << QString();

    // The content of this and the next two rows is valid. The rights, or the link, are the sole
    // reason to refuse it.
    QTest::newRow("a file its group may write") << u"file"_s << valid << 0620 << Entries{} << u"writable by others"_s;
    QTest::newRow("a file others may read") << u"file"_s << valid << 0644 << Entries{} << u"readable by others"_s;
    QTest::newRow("a link to a valid file elsewhere") << u"link"_s << valid << 0600 << Entries{} << u"a link"_s;
    // Opening a FIFO for reading waits for a writer, and there is none here, so a loader that
    // opened it the plain way would hang.
    QTest::newRow("a FIFO (would block the open)") << u"fifo"_s << QByteArray() << 0600 << Entries{}
                                                   << u"not a regular file"_s;
    QTest::newRow("a file one byte over 4 MB") << u"oversized"_s << valid << 0600 << Entries{} << u"too large"_s;
}

void TestRecentItems::loadTakesOnlyWhatCanBeUsed()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(int, mode);
    QFETCH(Entries, expected);
    QFETCH(QString, problem);
    const QString path = RecentItems::filePath();
    const QByteArray encoded = QFile::encodeName(path);
    // The folder exists in every row, so with "none" just the file itself is missing.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    if (kind == u"file") {
        QVERIFY(writeFile(path, bytes, mode_t(mode)));
    } else if (kind == u"link") {
        const QString elsewhere = dir.filePath(u"elsewhere.json"_s);
        // Written with mode 0600, so the target would pass every other check.
        QVERIFY(writeFile(elsewhere, bytes));
        QVERIFY(QFile::link(elsewhere, path));
    } else if (kind == u"fifo") {
        QVERIFY(::mkfifo(encoded.constData(), 0600) == 0);
    } else if (kind == u"oversized") {
        // Sparse: the white space past the document costs no disk.
        QVERIFY(writeFile(path, bytes));
        QVERIFY(::truncate(encoded.constData(), RecentItems::maxFileBytes + 1) == 0);
    }
    if (problem.isEmpty()) {
        // With no problem expected, any warning at all fails the row. Like the expected message
        // below, this has to be set up before load() runs.
        QTest::failOnWarning(QRegularExpression(u".*"_s));
    } else {
        // Despite its name, ignoreMessage also demands the message: the test fails if it never
        // comes.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(u"Velkarin: recent items not used: %1 cannot be used (%2)"_s
                                                          .arg(path, problem)));
    }
    const RecentItems loaded = RecentItems::load(path, base);
    QCOMPARE(describe(loaded.entries()), describe(expected));
    QVERIFY(loaded.entries() == expected);
    // Left in place, untouched, until the next save replaces it.
    if (kind == u"file")
        QCOMPARE(readFile(path), bytes);
    else if (kind != u"none")
        QVERIFY(QFileInfo(path).exists() || QFileInfo(path).isSymLink());
}

void TestRecentItems::failedSaveKeepsWhatWasThere()
{
    const QString path = RecentItems::filePath();
    const QString inside = path + u"/inside"_s;
    // Creates a folder where the file should be, with a file in it, so it can be neither replaced
    // nor removed as an empty folder.
    QVERIFY(writeFile(inside, "x"));
    RecentItems recent;
    recent.record(page(1), base);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(u"Velkarin: recent items not saved: %1 is not a regular file and "
                                                  "cannot be removed"_s.arg(path)));
    // save() reports the failure by its result as well as by the warning, and the folder's content
    // has to survive.
    QVERIFY(!recent.save(path));
    QCOMPARE(readFile(inside), QByteArray("x"));
}

void TestRecentItems::recordOpenAddsToTheFile_data()
{
    QTest::addColumn<QByteArray>("before"); // empty: no file
    QTest::addColumn<Entries>("expected");
    QTest::newRow("no file yet") << QByteArray() << Entries{entry(page(2), {0})};
    // The open 100 days old is gone afterwards, the one from 2 days ago stays, and the new open
    // moves page 2 ahead of page 1.
    QTest::newRow("a saved list")
        << document({fileEntry('"' + page(1).toLatin1() + '"', {-day}), fileEntry('"' + page(2).toLatin1() + '"',
                                                                                    {-100 * day, -2 * day})})
        << Entries{entry(page(2), {0, -2 * day}), entry(page(1), {-day})};
    // A file that cannot be read does not block recording: the list starts again with the new open
    // alone.
    QTest::newRow("a damaged file is replaced") << QByteArray("{") << Entries{entry(page(2), {0})};
}

void TestRecentItems::recordOpenAddsToTheFile()
{
    QFETCH(QByteArray, before);
    QFETCH(Entries, expected);
    const QString path = RecentItems::filePath();
    if (!before.isEmpty())
        QVERIFY(writeFile(path, before));
    if (before == "{")
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"recent items not used: .*damaged"_s));
    // Static, so the caller needs no list of its own; the result is read back from the file.
    QVERIFY(RecentItems::recordOpen(path, page(2), base));
    QCOMPARE(describe(RecentItems::load(path, base).entries()), describe(expected));
    QCOMPARE(modeOf(path), mode_t(0600));
}

void TestRecentItems::removeDeletesTheFile_data()
{
    QTest::addColumn<QString>("kind");
    // True means that nothing is left at the path, which includes the case where nothing was there
    // to begin with.
    QTest::addColumn<bool>("removed");
    QTest::newRow("a saved list") << u"file"_s << true;
    QTest::newRow("no file is fine") << u"none"_s << true;
    QTest::newRow("a link goes, not what it points to") << u"link"_s << true;
    QTest::newRow("a folder with files at the path stays") << u"folder"_s << false;
}

void TestRecentItems::removeDeletesTheFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    const QString path = RecentItems::filePath();
    const QString elsewhere = dir.filePath(u"elsewhere.json"_s);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    if (kind == u"file") {
        RecentItems recent;
        recent.record(page(1), base);
        QVERIFY(recent.save(path));
    } else if (kind == u"link") {
        QVERIFY(writeFile(elsewhere, "precious"));
        QVERIFY(QFile::link(elsewhere, path));
    } else if (kind == u"folder") {
        // A folder that is not empty is not deleted with its content; the call warns and returns
        // false.
        QVERIFY(writeFile(path + u"/inside"_s, "x"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Velkarin: recent items not removed: "_s));
    }
    QCOMPARE(RecentItems::remove(path), removed);
    // exists() follows links and would call a link with a missing target absent, so the link
    // itself is asked about too.
    QCOMPARE(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), !removed);
    if (kind == u"link")
        QCOMPARE(readFile(elsewhere), QByteArray("precious"));
}

// Runs with a QCoreApplication but without a GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestRecentItems)

#include "tst_recentitems.moc"
