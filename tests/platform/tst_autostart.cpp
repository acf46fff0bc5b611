#include "platform/Autostart.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace velkarin;

namespace {

constexpr auto Done = Autostart::Outcome::State::Done;
constexpr auto Failed = Autostart::Outcome::State::Failed;

// Every file and folder below `root` with a digest of each file's bytes.
QStringList snapshot(const QString &root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QString line = QDir(root).relativeFilePath(path);
        QFile file(path);
        if (it.fileInfo().isFile() && file.open(QIODevice::ReadOnly))
            line += u' ' + QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
        entries << line;
    }
    entries.sort();
    return entries;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString valueOf(const QByteArray &entry, const QByteArray &key)
{
    for (const QByteArray &line : entry.split('\n')) {
        if (line.startsWith(key + '='))
            return QString::fromUtf8(line.mid(key.size() + 1));
    }
    return {};
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// desktop-file-validate's verdict: empty when the file is valid.
QString validate(const QString &path)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (tool.isEmpty())
        return QStringLiteral("desktop-file-validate is not installed (desktop-file-utils)");
    QProcess process;
    process.start(tool, {path});
    if (!process.waitForFinished(10000))
        return QStringLiteral("desktop-file-validate did not finish");
    const QString output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    return process.exitCode() == 0 ? QString() : output;
}

} // namespace

class TestAutostart : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_config;

    QString autostartFolder() const { return m_config + QStringLiteral("/autostart"); }
    QString entry() const { return autostartFolder() + QStringLiteral("/org.velkarin.Velkarin.desktop"); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_config = m_dir.path() + QStringLiteral("/config-") + QString::fromLatin1(QTest::currentTestFunction());
        if (QTest::currentDataTag())
            m_config += u'-' + QString::number(qHash(QString::fromUtf8(QTest::currentDataTag())));
        QVERIFY(QDir().mkpath(m_config));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config));
    }

    void entryPathFollowsTheConfigHome_data()
    {
        QTest::addColumn<QString>("configHome");
        QTest::addColumn<QString>("expected"); // relative to HOME when it starts with "~"
        QTest::newRow("XDG_CONFIG_HOME set") << "/somewhere/config"
                                             << "/somewhere/config/autostart/org.velkarin.Velkarin.desktop";
        QTest::newRow("unset means ~/.config") << "" << "~/.config/autostart/org.velkarin.Velkarin.desktop";
        QTest::newRow("a relative value is ignored") << "rel/config"
                                                     << "~/.config/autostart/org.velkarin.Velkarin.desktop";
    }

    void entryPathFollowsTheConfigHome()
    {
        QFETCH(QString, configHome);
        QFETCH(QString, expected);
        if (configHome.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", configHome.toUtf8());
        if (expected.startsWith(u'~'))
            expected = QDir::homePath() + expected.mid(1);
        QCOMPARE(Autostart::entryPath(), expected);
    }

    void enableThenDisableLeavesTheFolderAsItWas()
    {
        // Someone else's login entry, which must survive byte for byte.
        writeFile(autostartFolder() + QStringLiteral("/other.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Other\nExec=other\n");
        const QStringList before = snapshot(m_config);

        const Autostart::Outcome on = Autostart::enable(QStringLiteral("/usr/bin/velkarin"));
        QVERIFY2(on.state == Done, qPrintable(on.message));
        QVERIFY(on.message.contains(entry()));
        QVERIFY(Autostart::isEnabled());
        const QByteArray written = readAll(entry());
        QCOMPARE(valueOf(written, "Exec"), QStringLiteral("/usr/bin/velkarin"));
        QCOMPARE(valueOf(written, "X-GNOME-Autostart-enabled"), QStringLiteral("true"));
        QCOMPARE(valueOf(written, "Icon"), QStringLiteral("org.velkarin.Velkarin"));
        // The entry is for starting the app, not a second claim on the menu entry's shortcut.
        QVERIFY(!written.contains("X-KDE-Shortcuts"));
        QCOMPARE(validate(entry()), QString());

        const Autostart::Outcome off = Autostart::disable();
        QVERIFY2(off.state == Done, qPrintable(off.message));
        QVERIFY(!Autostart::isEnabled());
        QCOMPARE(snapshot(m_config), before);
    }

    void enableCreatesTheFolderAndReplacesAnEarlierEntry()
    {
        QVERIFY(!QFileInfo::exists(autostartFolder()));
        QCOMPARE(Autostart::enable(QStringLiteral("/old/velkarin")).state, Done);
        QCOMPARE(Autostart::enable(QStringLiteral("/new/velkarin")).state, Done);
        QCOMPARE(valueOf(readAll(entry()), "Exec"), QStringLiteral("/new/velkarin"));
        QCOMPARE(QDir(autostartFolder()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("org.velkarin.Velkarin.desktop")});
    }

    void disableWithNothingThereSucceeds()
    {
        const QStringList before = snapshot(m_config);
        const Autostart::Outcome off = Autostart::disable();
        QVERIFY2(off.state == Done, qPrintable(off.message));
        QCOMPARE(snapshot(m_config), before);
    }

    void disableRemovesADanglingLink()
    {
        QVERIFY(QDir().mkpath(autostartFolder()));
        QVERIFY(QFile::link(m_dir.path() + QStringLiteral("/gone.desktop"), entry()));
        QCOMPARE(Autostart::disable().state, Done);
        QVERIFY(!QFileInfo(entry()).isSymLink());
    }

    void enableFailsWhereTheFolderCannotBe()
    {
        // A file where the folder should be stops even root, unlike permissions.
        writeFile(autostartFolder(), "not a folder");
        const Autostart::Outcome on = Autostart::enable(QStringLiteral("/usr/bin/velkarin"));
        QCOMPARE(on.state, Failed);
        QVERIFY2(on.message.startsWith(QStringLiteral("velkarin: ")), qPrintable(on.message));
        QCOMPARE(readAll(autostartFolder()), QByteArray("not a folder"));
    }

    void enableRefusesWhatCannotBeAnExecLine_data()
    {
        QTest::addColumn<QString>("binary");
        QTest::newRow("relative path") << "velkarin";
        QTest::newRow("line break in the path") << "/opt/x\ny/velkarin";
    }

    void enableRefusesWhatCannotBeAnExecLine()
    {
        QFETCH(QString, binary);
        QCOMPARE(Autostart::enable(binary).state, Failed);
        QVERIFY(!QFileInfo::exists(entry()));
    }

    void execLineQuotesTheBinaryPath_data()
    {
        QTest::addColumn<QString>("binary");
        QTest::addColumn<QString>("exec"); // the Exec value exactly as it must appear in the file
        QTest::newRow("plain") << "/usr/bin/velkarin" << "/usr/bin/velkarin";
        QTest::newRow("space") << "/opt/My Apps/velkarin" << "\"/opt/My Apps/velkarin\"";
        QTest::newRow("quote and dollar") << "/opt/a\"b$c/velkarin" << "\"/opt/a\\\\\"b\\\\$c/velkarin\"";
        QTest::newRow("backslash") << "/opt/a\\b/velkarin" << "\"/opt/a\\\\\\\\b/velkarin\"";
        QTest::newRow("percent is not a field code") << "/opt/100%/velkarin" << "/opt/100%%/velkarin";
        QTest::newRow("non-ASCII stays as is") << "/home/zoë/bin/velkarin" << "/home/zoë/bin/velkarin";
    }

    void execLineQuotesTheBinaryPath()
    {
        QFETCH(QString, binary);
        QFETCH(QString, exec);
        QCOMPARE(Autostart::enable(binary).state, Done);
        const QByteArray written = readAll(entry());
        QCOMPARE(valueOf(written, "Exec"), exec);
        QCOMPARE(validate(entry()), QString());
    }

    void commandLineOnThenOff()
    {
        // The option as the executable runs it.
        const QStringList before = snapshot(m_config);
        QProcess process;
        process.start(QStringLiteral(VELKARIN_BINARY), {QStringLiteral("--autostart"), QStringLiteral("on")});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(process.readAllStandardOutput().contains(QFile::encodeName(entry())));
        QCOMPARE(valueOf(readAll(entry()), "TryExec"),
                 QFileInfo(QStringLiteral(VELKARIN_BINARY)).canonicalFilePath());

        process.start(QStringLiteral(VELKARIN_BINARY), {QStringLiteral("--autostart=off")});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(entry()));
        // Only the folder the first call had to create is left.
        QCOMPARE(snapshot(m_config), before + QStringList{QStringLiteral("autostart")});
    }
};

QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
