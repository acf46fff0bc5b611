// Core dumps: the token's pages are left out of Velkarin's, and the programs
// Velkarin starts (a browser, through xdg-open) keep the core-size limit the
// session gave it, so they can dump core as they always could.
#include "github/SecretBytes.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

using namespace velkarin;

namespace {

// The VmFlags of the mapping that holds `address`, from /proc/self/smaps.
QByteArrayList vmFlagsAt(const void *address)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    const auto at = quintptr(address);
    bool inside = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        // "start-end perms offset device inode [path]" opens each mapping's lines.
        const QByteArrayList range = line.left(line.indexOf(' ')).split('-');
        bool startOk = false;
        bool endOk = false;
        const quintptr start = range.size() == 2 ? range[0].toULongLong(&startOk, 16) : 0;
        const quintptr end = range.size() == 2 ? range[1].toULongLong(&endOk, 16) : 0;
        if (startOk && endOk)
            inside = start <= at && at < end;
        else if (inside && line.startsWith("VmFlags:"))
            return line.mid(8).simplified().split(' ');
    }
    return {};
}

QByteArray coreLimitLine(const QByteArray &limits)
{
    for (const QByteArray &line : limits.split('\n'))
        if (line.startsWith("Max core file size"))
            return line.simplified();
    return {};
}

} // namespace

class TestCoreDumps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tokenPagesAreLeftOut()
    {
        // Across several pages: each of them is marked.
        const SecretBytes secret(QByteArray("Bearer ") + QByteArray(3 * 4096, 'x'));
        const char *first = secret.bytes().constData();
        const char *last = first + secret.bytes().size() - 1;
        QVERIFY(vmFlagsAt(first).contains("dd"));
        QVERIFY(vmFlagsAt(last).contains("dd"));
    }

    void startedProgramsKeepTheCoreLimit()
    {
#if defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer sets every instrumented process's soft core limit
        // to 0 itself (its disable_coredump), before our code runs.
        QSKIP("under AddressSanitizer the core limit is the sanitizer's");
#endif
        // A limit of the session's that is not "none", so a child left with 0 shows.
        rlimit limit{};
        QCOMPARE(getrlimit(RLIMIT_CORE, &limit), 0);
        if (limit.rlim_max == 0)
            QSKIP("core dumps are off for this whole session");
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? rlim_t(64) << 20 : limit.rlim_max;
        QCOMPARE(setrlimit(RLIMIT_CORE, &limit), 0);
        QFile own(QStringLiteral("/proc/self/limits"));
        QVERIFY(own.open(QIODevice::ReadOnly));
        const QByteArray expected = coreLimitLine(own.readAll());
        QVERIFY(!expected.isEmpty());

        // An xdg-open stand-in first on PATH notes the limits it was started with.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString seen = dir.filePath(QStringLiteral("limits"));
        QFile opener(dir.filePath(QStringLiteral("xdg-open")));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\ncat /proc/$$/limits >\"$0.part\" && mv \"$0.part\" \"" + QFile::encodeName(seen)
                     + "\"\n");
        opener.close();
        QVERIFY(opener.setPermissions(opener.permissions() | QFile::ExeOwner));

        // With no instance running, `--open` starts xdg-open itself, as the panel does through Qt.
        QProcess velkarin;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), dir.path() + u':' + env.value(QStringLiteral("PATH")));
        velkarin.setProcessEnvironment(env);
        velkarin.start(QStringLiteral(VELKARIN_BINARY),
                       {QStringLiteral("--open"), QStringLiteral("https://github.com/octo/cat")});
        QVERIFY(velkarin.waitForFinished(30000));
        QCOMPARE(velkarin.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(seen), 30000);
        QFile limits(seen);
        QVERIFY(limits.open(QIODevice::ReadOnly));
        QCOMPARE(coreLimitLine(limits.readAll()), expected);
    }
};

QTEST_GUILESS_MAIN(TestCoreDumps)
#include "tst_coredumps.moc"
