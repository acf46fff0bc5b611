// What the app depends on goes away: the keyring daemon while a process is
// talking to it, the rights to the cache directory, the disk's free space, the
// process itself in the middle of a cache write.
#include "Catalogues.h"
#include "core/Cache.h"
#include "core/ItemJson.h"
#include "github/Keychain.h"
#include "PrivateBus.h"
#include "TestToken.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using velkarin::test::PrivateBus;
using namespace velkarin;

namespace {

// A file that cannot be opened gives a marker text instead of empty bytes, so a comparison tells a
// missing file from an empty one.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

// Runs cache_tool to its end; its one line of output.
QString cacheTool(const QStringList &arguments)
{
    QProcess tool;
    // The tool's error output goes straight to the test log, which leaves its standard output
    // holding just the answer.
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(QStringLiteral(CACHE_TOOL), arguments);
    // Each way of not answering gets a text in angle brackets, so none can pass for "saved" or
    // "failed"; a tool that cannot drop its rights, for instance, gives "<exit 3>". A hung tool is
    // killed and then waited for, so it is gone before its QProcess is destroyed.
    if (!tool.waitForFinished(60000)) {
        tool.kill();
        tool.waitForFinished();
        return u"<hung>"_s;
    }
    // Checked before the exit code, which means something only after a normal exit.
    if (tool.exitStatus() != QProcess::NormalExit)
        return u"<crashed>"_s;
    if (tool.exitCode() != 0)
        return u"<exit %1>"_s.arg(tool.exitCode());
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}


// One request to a running keyring_tool; its answer split into result and milliseconds.
std::pair<QString, qint64> ask(QProcess &tool, const char *request, int limitMs)
{
    tool.write(request);
    tool.write("\n");
    QElapsedTimer timer;
    timer.start();
    // Waits in slices of 100 ms so the limit is looked at between them. Part of a line does not
    // count as an answer.
    while (!tool.canReadLine() && timer.elapsed() < limitMs)
        tool.waitForReadyRead(100);
    if (!tool.canReadLine())
        return {u"<no answer>"_s, timer.elapsed()};
    const QString line = QString::fromUtf8(tool.readLine()).trimmed();
    // Splits at the last space because the result can hold one itself: "present 20 5" becomes
    // "present 20" and 5.
    const qsizetype space = line.lastIndexOf(u' ');
    return {line.left(space), line.mid(space + 1).toLongLong()};
}

} // namespace

// The tests save in this process, through cache_tool, or both, and the two agree on the directory
// because children inherit XDG_CACHE_HOME. Each test starts without a cache directory and makes
// the state it needs.
class TestLostResources : public QObject
{
    Q_OBJECT

    // Under /tmp and open to everyone, so the tool can run as an ordinary user.
    QTemporaryDir m_cacheHome;

    QString cacheDir() const { return m_cacheHome.filePath(u"velkarin"_s); }

    QStringList cacheDirEntries() const
    {
        // Hidden and system entries are listed too, so a leftover temporary file shows up even if
        // its name starts with a dot.
        return QDir(cacheDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_cacheHome.isValid());
        // QTemporaryDir makes its directory for the owner alone; others need the read and enter
        // bits to reach the cache below it.
        QVERIFY(QFile::setPermissions(m_cacheHome.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                              | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                              | QFileDevice::ExeOther | QFileDevice::ReadGroup
                                                              | QFileDevice::ExeGroup));
        qputenv("XDG_CACHE_HOME", m_cacheHome.path().toLocal8Bit());
        // Guards the path that cacheDir() assumes: if the cache lived elsewhere, the tests would
        // block and list the wrong directory.
        QCOMPARE(Cache::filePath(), cacheDir() + u"/velkarin.items"_s);
    }

    void init()
    {
        // Rights come back first, because entries cannot be removed from a read-only directory.
        // The path may also hold a plain file, left by the "file" case, or nothing at all, so the
        // results are not checked.
        QFile::setPermissions(cacheDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (QFileInfo(cacheDir()).isDir())
            QDir(cacheDir()).removeRecursively();
        else
            QFile::remove(cacheDir());
    }

    void saveFails_data()
    {
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<QStringList>("toolOptions");
        // As root, permission bits stop nothing: the tool drops to an ordinary user.
        QTest::newRow("cache directory read-only") << u"read-only"_s << QStringList{u"--as-nobody"_s};
        QTest::newRow("a file where the directory should be") << u"file"_s << QStringList{};
        QTest::newRow("no room to write (file size limit)")
            << u"limit"_s << QStringList{u"--fsize-limit"_s, u"4096"_s};
    }
    void saveFails()
    {
        QFETCH(QString, blocker);
        QFETCH(QStringList, toolOptions);
        // The file that must come through unchanged: the saved cache, or in the "file" case the
        // blocking file itself.
        QString survivor = Cache::filePath();
        if (blocker == u"file"_s) {
            QFile file(cacheDir());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a directory");
            survivor = cacheDir();
        } else {
            // Saved before the rights are taken away, and from this process, which the tool's size
            // limit does not touch.
            QCOMPARE(Cache::save(test::catalogue(5, 0)), Cache::SaveOutcome::Saved);
        }
        if (blocker == u"read-only"_s)
            QVERIFY(QFile::setPermissions(cacheDir(), QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                          | QFileDevice::ReadOther | QFileDevice::ExeOther));
        const QByteArray before = fileBytes(survivor);

        // 400 items are far more than 4 KB.
        QCOMPARE(cacheTool(toolOptions + QStringList{u"save"_s, u"400"_s, u"3"_s}), u"failed"_s);

        QCOMPARE(fileBytes(survivor), before);
        // In the "file" case there was no earlier catalogue to load and there is no directory to
        // list.
        if (blocker != u"file"_s) {
            QCOMPARE(Cache::load(), test::catalogue(5, 0));
            QCOMPARE(cacheDirEntries(), QStringList{u"velkarin.items"_s});
        }
    }

    // A real full disk: a tiny tmpfs mounted as the cache directory. Needs root
    // and mount rights, which a container may not give.
    void diskFull()
    {
        QDir().mkpath(cacheDir());
        if (QProcess::execute(u"mount"_s, {u"-t"_s, u"tmpfs"_s, u"-o"_s, u"size=64k,mode=0755"_s, u"tmpfs"_s,
                                           cacheDir()})
            != 0)
            QSKIP("cannot mount a tmpfs here; the file size limit case stands in for a full disk");
        // Set up only once the mount has worked. It also runs when a failed check returns early,
        // so init() never meets a mounted directory.
        const auto unmount = qScopeGuard([this] { QProcess::execute(u"umount"_s, {cacheDir()}); });

        QCOMPARE(Cache::save(test::catalogue(5, 0)), Cache::SaveOutcome::Saved);
        const QByteArray before = fileBytes(Cache::filePath());
        // Saving in this process shows the exact outcome, where cache_tool would report just
        // "failed".
        QCOMPARE(Cache::save(test::catalogue(2000, 1)), Cache::SaveOutcome::WriteFailed);
        QCOMPARE(fileBytes(Cache::filePath()), before);
        QCOMPARE(Cache::load(), test::catalogue(5, 0));
        // The failed write gave its room back: nothing half-written stays behind.
        QCOMPARE(cacheDirEntries(), QStringList{u"velkarin.items"_s});
        QCOMPARE(Cache::save(test::catalogue(50, 2)), Cache::SaveOutcome::Saved);
        QCOMPARE(Cache::load(), test::catalogue(50, 2));
    }

    // Each round waits until the first catalogue is on disk, lets the writer alternate for 1 to 39
    // ms, then kills it with a signal it cannot catch. What loads afterwards must be one whole
    // catalogue.
    void killedDuringWrite()
    {
        // Big enough that a write takes a few milliseconds, so kills land inside them.
        const QByteArray a = ItemJson::encodeList(test::catalogue(3000, 1));
        // The two differ in size and seed, so an empty, cut or mixed result matches neither.
        const QByteArray b = ItemJson::encodeList(test::catalogue(5000, 2));
        int sawA = 0, sawB = 0;
        for (int round = 0; round < 30; ++round) {
            QProcess writer;
            writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            writer.start(QStringLiteral(CACHE_TOOL), {u"loop"_s, u"3000"_s, u"5000"_s});
            QVERIFY(writer.waitForStarted(10000));
            while (!writer.canReadLine() && writer.waitForReadyRead(10000)) { }
            QVERIFY2(writer.canReadLine(), "the writer never saved");
            QTest::qSleep(QRandomGenerator::global()->bounded(1, 40));
            ::kill(pid_t(writer.processId()), SIGKILL);
            QVERIFY(writer.waitForFinished(10000));

            const QByteArray now = ItemJson::encodeList(Cache::load());
            QVERIFY2(now == a || now == b, qPrintable(u"round %1: the cache holds %2 bytes, neither catalogue"_s
                                                          .arg(round)
                                                          .arg(fileBytes(Cache::filePath()).size())));
            // The conditional picks the counter itself, so a single increment serves both.
            ++(now == a ? sawA : sawB);
        }
        // The trailing dot leaves out "velkarin.items" itself. The directory is not emptied
        // between rounds, so this covers all 30; the number is reported, not checked, as a killed
        // process cannot tidy up.
        const QStringList leftovers = cacheDirEntries().filter(u"velkarin.items."_s);
        qInfo("killed during write: 30 kills, old catalogue %d times, new %d times, %lld temporary files left",
              sawA, sawB, qlonglong(leftovers.size()));
    }

    void keyringGoesAway_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("killed") << int(SIGKILL);
        QTest::newRow("terminated") << int(SIGTERM);
        // A stopped daemon keeps its bus connection open, so nothing signals its loss and only a
        // time limit can end a call.
        QTest::newRow("stopped: owns its name, never answers") << int(SIGSTOP);
    }
    void keyringGoesAway()
    {
        QFETCH(int, signal);
        // The daemon and the tool share this bus and a temporary home, which keeps the session's
        // own keyring out of the test.
        PrivateBus bus;
        QVERIFY(!bus.address().isEmpty());
        QTemporaryDir keyringHome;
        QVERIFY(QDir(keyringHome.path()).mkdir(u"run"_s));
        QVERIFY(QFile::setPermissions(keyringHome.filePath(u"run"_s), QFileDevice::ReadOwner
                                                                         | QFileDevice::WriteOwner
                                                                         | QFileDevice::ExeOwner));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus.address());
        env.insert(u"HOME"_s, keyringHome.path());
        env.insert(u"XDG_RUNTIME_DIR"_s, keyringHome.filePath(u"run"_s));
        env.insert(u"XDG_DATA_HOME"_s, keyringHome.filePath(u"data"_s));

        QProcess keyring;
        keyring.setProcessEnvironment(env);
        keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        keyring.start(u"gnome-keyring-daemon"_s, {u"--foreground"_s, u"--unlock"_s, u"--components=secrets"_s});
        QVERIFY(keyring.waitForStarted(10000));
        // With --unlock the daemon reads the password from standard input up to its end, so the
        // channel has to be closed.
        keyring.write("a-keyring-password");
        keyring.closeWriteChannel();
        // SIGKILL also ends a stopped process, which SIGTERM would not until it was continued.
        // Guards run in reverse order: the tool ends first, then the daemon, then the bus.
        const auto stopKeyring = qScopeGuard([&keyring] {
            if (keyring.state() != QProcess::NotRunning) {
                ::kill(pid_t(keyring.processId()), SIGKILL);
                keyring.waitForFinished(5000);
            }
        });

        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tool.start(QStringLiteral(KEYRING_TOOL));
        QVERIFY(tool.waitForStarted(10000));
        const auto stopTool = qScopeGuard([&tool] {
            // End of input ends the tool's read loop; killing is for when that takes more than 15
            // seconds.
            tool.closeWriteChannel();
            if (!tool.waitForFinished(15000))
                tool.kill();
            tool.waitForFinished(5000);
        });

        // The daemon takes a moment to claim its name.
        QString stored;
        for (int attempt = 0; attempt < 50 && stored != u"set"_s; ++attempt) {
            stored = ask(tool, "set", 15000).first;
            if (stored != u"set"_s)
                QTest::qWait(100);
        }
        QCOMPARE(stored, u"set"_s);
        // Proves the connection worked before the daemon is disturbed. The length is in QString
        // characters: the "ø" in the token counts once, though it takes two bytes in UTF-8.
        QCOMPARE(ask(tool, "get", 15000).first, u"present %1"_s.arg(test::reliabilityToken.size()));

        ::kill(pid_t(keyring.processId()), signal);
        // A stopped process never finishes, so only the other two signals are waited for; the wait
        // keeps the next call from reaching a daemon that is still dying.
        if (signal != SIGSTOP)
            QVERIFY(keyring.waitForFinished(10000));

        // Each call is bounded by the keychain's wait limit (plus the time to start a thread).
        const qint64 bound = Keychain::waitLimit.count() + 2000;
        // The same tool process asks again, over the connection it already had. No reply within 30
        // seconds gives "<no answer>", which fails the comparison.
        const auto [read, readMs] = ask(tool, "get", 30000);
        QCOMPARE(read, u"unreachable"_s);
        QVERIFY2(readMs <= bound, qPrintable(u"get took %1 ms"_s.arg(readMs)));
        const auto [write, writeMs] = ask(tool, "set", 30000);
        QCOMPARE(write, u"not-set"_s);
        QVERIFY2(writeMs <= bound, qPrintable(u"set took %1 ms"_s.arg(writeMs)));
        qInfo("keyring %s: get answered in %lld ms, set in %lld ms", QTest::currentDataTag(), readMs, writeMs);
    }
};

QTEST_GUILESS_MAIN(TestLostResources)
#include "tst_lostresources.moc"
