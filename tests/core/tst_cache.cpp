#include "core/Cache.h"
#include "core/ItemJson.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace velkarin;
using namespace Qt::StringLiterals;

namespace {

Items catalogue(int repos, const QString &owner = u"bob"_s)
{
    Items items{Item(u"https://github.com/acme"_s, Kind::Org, u"acme"_s, u"Organization"_s,
                     u"https://github.com/acme"_s, false, std::nullopt)};
    for (int i = 0; i < repos; ++i) {
        const QString url = u"https://github.com/%1/repo-%2"_s.arg(owner).arg(i);
        items << Item(url, Kind::Repo, u"repo-%1"_s.arg(i), owner, url, i % 2,
                      i % 3 ? std::optional<QString>(u"2025-01-01T00:00:00Z"_s) : std::nullopt);
    }
    return items;
}

void writeRaw(const QByteArray &bytes)
{
    QFile file(Cache::filePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestCache : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

private Q_SLOTS:
    void init();
    void firstLaunchIsEmpty();
    void pathFollowsXdgCacheHome();
    void accountFilePath_data();
    void accountFilePath();
    void accountsKeepTheirOwnFiles();
    void roundTrip_data();
    void roundTrip();
    void emptyListIsStoredAsEmptyArray();
    void damagedFileGivesEmptyAndStays_data();
    void damagedFileGivesEmptyAndStays();
    void saveReplacesADamagedFile();
    void concurrentLoadSeesOldOrNewWhole();
    void folderAndFileAreTheUsersAlone_data();
    void folderAndFileAreTheUsersAlone();
    void outsideFilesAtThePathAreRefused_data();
    void outsideFilesAtThePathAreRefused();
    void aCatalogueOthersMayOnlyReadStillLoads_data();
    void aCatalogueOthersMayOnlyReadStillLoads();
    void saveReplacesALinkInsteadOfWritingThroughIt();
    void failedSaveSaysWhy_data();
    void failedSaveSaysWhy();
};

void TestCache::init()
{
    QVERIFY(dir.isValid());
    QDir(dir.path()).removeRecursively();
    QDir().mkpath(dir.path());
    qputenv("XDG_CACHE_HOME", dir.path().toUtf8());
}

void TestCache::firstLaunchIsEmpty()
{
    QVERIFY(!QFileInfo::exists(Cache::filePath()));
    QVERIFY(Cache::load().isEmpty());
}

void TestCache::pathFollowsXdgCacheHome()
{
    QCOMPARE(Cache::filePath(), dir.path() + u"/velkarin/velkarin.items"_s);
}

void TestCache::accountFilePath_data()
{
    QTest::addColumn<QString>("accountId");
    QTest::addColumn<QString>("name");
    QTest::newRow("the first github.com account keeps today's file") << u"default"_s << u"velkarin.items"_s;
    QTest::newRow("any other account has its own") << u"a2b4c6"_s << u"velkarin-a2b4c6.items"_s;
    QTest::newRow("an id never leaves the folder") << u"../x/ä"_s << u"velkarin-___x__.items"_s;
}

void TestCache::accountFilePath()
{
    QFETCH(QString, accountId);
    QFETCH(QString, name);
    QCOMPARE(Cache::filePath(accountId), dir.path() + u"/velkarin/"_s + name);
}

void TestCache::accountsKeepTheirOwnFiles()
{
    const QString other = Cache::filePath(u"a2b4c6"_s);
    QCOMPARE(Cache::save(catalogue(2)), Cache::SaveOutcome::Saved);
    QCOMPARE(Cache::read(other).state, Cache::Loaded::State::Absent);
    QVERIFY(!Cache::stamp(other));
    QCOMPARE(Cache::save(other, catalogue(3, u"carol"_s)), Cache::SaveOutcome::Saved);
    QCOMPARE(Cache::load(other), catalogue(3, u"carol"_s));
    QCOMPARE(Cache::load(), catalogue(2));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(other).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0600u);
    QVERIFY(Cache::stamp(other) != Cache::stamp());
}

void TestCache::roundTrip_data()
{
    QTest::addColumn<Items>("items");
    QTest::newRow("both kinds, pushedAt present and absent") << catalogue(5);
    QTest::newRow("2,600 items") << catalogue(2599);
    QTest::newRow("non-ASCII texts") << catalogue(3, u"J\u00f6rg-\U0001F600"_s);
}

void TestCache::roundTrip()
{
    QFETCH(Items, items);
    QCOMPARE(Cache::save(items), Cache::SaveOutcome::Saved);
    QCOMPARE(Cache::load(), items);
    // The file holds exactly the compact JSON array.
    QFile file(Cache::filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), ItemJson::encodeList(items));
}

void TestCache::emptyListIsStoredAsEmptyArray()
{
    QCOMPARE(Cache::save(catalogue(2)), Cache::SaveOutcome::Saved);
    QCOMPARE(Cache::save({}), Cache::SaveOutcome::Saved);
    QVERIFY(Cache::load().isEmpty());
    QFile file(Cache::filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), "[]");
}

void TestCache::damagedFileGivesEmptyAndStays_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = ItemJson::encodeList(catalogue(2));
    QTest::newRow("not JSON") << QByteArray("velkarin");
    QTest::newRow("a JSON string, not an array") << QByteArray("\"[]\"");
    QTest::newRow("an object") << QByteArray("{\"items\":[]}");
    QTest::newRow("truncated array") << good.left(good.size() / 2);
    QTest::newRow("one element of kind team")
        << QByteArray(good).replace("\"kind\":\"repo\"", "\"kind\":\"team\"");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe[", 4);
}

void TestCache::damagedFileGivesEmptyAndStays()
{
    QFETCH(QByteArray, bytes);
    QCOMPARE(Cache::save({}), Cache::SaveOutcome::Saved);
    writeRaw(bytes);
    QVERIFY(Cache::load().isEmpty());
    QFile file(Cache::filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
}

void TestCache::saveReplacesADamagedFile()
{
    QCOMPARE(Cache::save({}), Cache::SaveOutcome::Saved);
    writeRaw("garbage");
    QCOMPARE(Cache::save(catalogue(3)), Cache::SaveOutcome::Saved);
    QCOMPARE(Cache::load(), catalogue(3));
}

void TestCache::concurrentLoadSeesOldOrNewWhole()
{
    const Items a = catalogue(800, u"alice"_s);
    const Items b = catalogue(1200, u"bob"_s);
    QCOMPARE(Cache::save(a), Cache::SaveOutcome::Saved);
    std::atomic<bool> stop = false;
    std::atomic<int> failedSaves = 0;
    std::thread writer([&] {
        for (int i = 0; !stop; ++i)
            failedSaves += Cache::save(i % 2 ? a : b) == Cache::SaveOutcome::Saved ? 0 : 1;
    });
    int seenA = 0, seenB = 0, torn = 0;
    for (int i = 0; i < 150; ++i) {
        const Items loaded = Cache::load();
        if (loaded == a)
            ++seenA;
        else if (loaded == b)
            ++seenB;
        else
            ++torn;
    }
    stop = true;
    writer.join();
    QCOMPARE(torn, 0);
    QCOMPARE(failedSaves.load(), 0);
    QVERIFY(seenA + seenB == 150);
}

QTEST_GUILESS_MAIN(TestCache)

namespace {

mode_t modeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

} // namespace

void TestCache::folderAndFileAreTheUsersAlone_data()
{
    QTest::addColumn<int>("folderBefore"); // 0: no folder yet
    QTest::addColumn<int>("fileBefore");   // 0: no file yet
    QTest::newRow("made new under umask 022") << 0 << 0;
    QTest::newRow("an earlier version's 0755 folder and 0644 file are repaired") << 0755 << 0644;
    QTest::newRow("a world-writable folder is repaired") << 0777 << 0666;
}

void TestCache::folderAndFileAreTheUsersAlone()
{
    QFETCH(int, folderBefore);
    QFETCH(int, fileBefore);
    const QString folder = QFileInfo(Cache::filePath()).absolutePath();
    const mode_t umaskBefore = ::umask(022);
    if (folderBefore) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderBefore)) == 0);
        writeRaw("[]");
        QVERIFY(::chmod(QFile::encodeName(Cache::filePath()).constData(), mode_t(fileBefore)) == 0);
    }
    const Cache::SaveOutcome saved = Cache::save(catalogue(3));
    ::umask(umaskBefore);
    QCOMPARE(saved, Cache::SaveOutcome::Saved);
    QCOMPARE(modeOf(folder), mode_t(0700));
    QCOMPARE(modeOf(Cache::filePath()), mode_t(0600));
    QCOMPARE(Cache::load(), catalogue(3));
}

void TestCache::outsideFilesAtThePathAreRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");
    QTest::newRow("a FIFO (would block the launch and every panel show)") << u"fifo"_s << u"not a regular file"_s;
    QTest::newRow("a link to /dev/zero (would read without end)") << u"dev-zero"_s << u"a link"_s;
    QTest::newRow("a link to a valid catalogue elsewhere") << u"link-to-valid"_s << u"a link"_s;
    QTest::newRow("a file one byte over 16 MB") << u"oversized"_s << u"too large"_s;
    QTest::newRow("a valid catalogue others may write") << u"others-write"_s << u"writable by others"_s;
    QTest::newRow("another user's valid catalogue") << u"another-user"_s << u"another user's"_s;
}

void TestCache::outsideFilesAtThePathAreRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    QVERIFY(QDir().mkpath(QFileInfo(Cache::filePath()).absolutePath()));
    const QByteArray path = QFile::encodeName(Cache::filePath());
    if (kind == u"fifo") {
        QVERIFY(::mkfifo(path.constData(), 0600) == 0);
    } else if (kind == u"dev-zero") {
        QVERIFY(::symlink("/dev/zero", path.constData()) == 0);
    } else if (kind == u"link-to-valid") {
        const QString elsewhere = dir.filePath(u"elsewhere.items"_s);
        QFile other(elsewhere);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write(ItemJson::encodeList(catalogue(2)));
        other.close();
        QVERIFY(::symlink(QFile::encodeName(elsewhere).constData(), path.constData()) == 0);
    } else if (kind == u"oversized") {
        // Valid JSON up front, then white space past the cap: sparse, so it costs no disk.
        writeRaw(ItemJson::encodeList(catalogue(2)));
        QVERIFY(::truncate(path.constData(), Cache::maxFileBytes + 1) == 0);
    } else {
        QCOMPARE(Cache::save(catalogue(2)), Cache::SaveOutcome::Saved);
        if (kind == u"others-write") {
            QVERIFY(::chmod(path.constData(), 0666) == 0);
        } else {
            if (::geteuid() != 0)
                QSKIP("giving a file to another user takes root");
            QVERIFY(::chown(path.constData(), 65534, 65534) == 0);
        }
    }
    QElapsedTimer clock;
    clock.start();
    const Cache::Loaded loaded = Cache::read();
    qInfo("refused in %lld ms", clock.elapsed());
    QCOMPARE(loaded.state, Cache::Loaded::State::Unusable);
    QCOMPARE(loaded.problem, problem);
    QVERIFY(loaded.items.isEmpty());
    QVERIFY(QFileInfo(Cache::filePath()).exists() || QFileInfo(Cache::filePath()).isSymLink()); // left in place
}

// An earlier version saved the catalogue with the umask: 0644, or 0664 under
// umask 002 (user-private groups). It still loads.
void TestCache::aCatalogueOthersMayOnlyReadStillLoads_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("0644 (umask 022)") << 0644;
    QTest::newRow("0664 (umask 002)") << 0664;
}

void TestCache::aCatalogueOthersMayOnlyReadStillLoads()
{
    QFETCH(int, mode);
    QCOMPARE(Cache::save(catalogue(3)), Cache::SaveOutcome::Saved);
    QVERIFY(::chmod(QFile::encodeName(Cache::filePath()).constData(), mode_t(mode)) == 0);
    QCOMPARE(Cache::load(), catalogue(3));
}

void TestCache::saveReplacesALinkInsteadOfWritingThroughIt()
{
    const QString victim = dir.filePath(u"someone-elses-file"_s);
    QFile file(victim);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("precious");
    file.close();
    QVERIFY(QDir().mkpath(QFileInfo(Cache::filePath()).absolutePath()));
    QVERIFY(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(Cache::filePath()).constData()) == 0);

    QCOMPARE(Cache::save(catalogue(4)), Cache::SaveOutcome::Saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("precious"));
    QVERIFY(!QFileInfo(Cache::filePath()).isSymLink());
    QCOMPARE(Cache::load(), catalogue(4));
}

void TestCache::failedSaveSaysWhy_data()
{
    QTest::addColumn<QString>("blocker");
    QTest::addColumn<Cache::SaveOutcome>("outcome");
    QTest::addColumn<QString>("line"); // %1: the folder, %2: the file
    QTest::newRow("a file where the folder goes") << u"file-as-folder"_s << Cache::SaveOutcome::FolderRefused
                                                  << u"Velkarin: catalogue not saved: %1 is not a folder of ours (a link, "
                                                     "a file or another user's)"_s;
    QTest::newRow("a link where the folder goes") << u"link-as-folder"_s << Cache::SaveOutcome::FolderRefused
                                                  << u"Velkarin: catalogue not saved: %1 is not a folder of ours (a link, "
                                                     "a file or another user's)"_s;
    QTest::newRow("a file above the folder") << u"file-above"_s << Cache::SaveOutcome::FolderRefused
                                             << u"Velkarin: catalogue not saved: the folder %1 cannot be made: Not a "
                                                "directory"_s;
    QTest::newRow("a folder with files where the file goes")
        << u"folder-as-file"_s << Cache::SaveOutcome::PathBlocked
        << u"Velkarin: catalogue not saved: %2 is not a regular file and cannot be removed"_s;
}

void TestCache::failedSaveSaysWhy()
{
    QFETCH(QString, blocker);
    QFETCH(Cache::SaveOutcome, outcome);
    QFETCH(QString, line);
    const auto makeFile = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
    };
    if (blocker == u"file-above") {
        QVERIFY(makeFile(dir.filePath(u"plain"_s)));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(u"plain/cache"_s)));
    }
    const QString folder = QFileInfo(Cache::filePath()).absolutePath();
    if (blocker == u"file-as-folder") {
        QVERIFY(makeFile(folder));
    } else if (blocker == u"link-as-folder") {
        QVERIFY(QDir().mkpath(dir.filePath(u"elsewhere"_s)));
        QVERIFY(QFile::link(dir.filePath(u"elsewhere"_s), folder));
    } else if (blocker == u"folder-as-file") {
        QVERIFY(QDir().mkpath(Cache::filePath()));
        QVERIFY(makeFile(Cache::filePath() + u"/inside"_s));
    }
    line.replace(u"%1"_s, folder).replace(u"%2"_s, Cache::filePath());
    QTest::ignoreMessage(QtWarningMsg, qPrintable(line));
    QCOMPARE(Cache::save(catalogue(2)), outcome);
}

#include "tst_cache.moc"
