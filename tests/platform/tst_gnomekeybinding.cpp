/*
 * Tests setting up the toggle shortcut in GNOME's custom keybindings, using real GSettings calls
 * over a keyfile backend. A data row describes the bindings that exist beforehand; arrange()
 * writes them, and the test then calls GnomeKeybinding and reads the settings back. The rows share
 * one settings store, so arrange() first clears what an earlier row may have left. Two further
 * table tests check how accelerators are compared and how toggle commands are recognised, on plain
 * strings. The velkarin programs that set-up looks for live in a temporary folder that
 * initTestCase() fills before the data rows are built.
 */
#include "platform/GnomeKeybinding.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gio/gio.h>

using namespace velkarin;

namespace {

constexpr char mediaKeys[] = "org.gnome.settings-daemon.plugins.media-keys";
// A relocatable schema: it has no path of its own, so it can only be opened together with the path
// of one binding.
constexpr char custom[] = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
const QString base = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");

// One custom keybinding as a row states it. The path keeps its trailing slash, as in "custom0/",
// because GSettings requires paths to end in one.
struct Binding {
    QString path; // under base
    QString name;
    QString command;
    QString binding;
};

// The caller owns the returned object and has to release it with g_object_unref().
GSettings *customAt(const QString &path)
{
    return g_settings_new_with_path(custom, (base + path).toUtf8().constData());
}

// GSettings hands out a newly allocated string, so it is copied into a QString and freed here.
QString read(GSettings *settings, const char *key)
{
    gchar *value = g_settings_get_string(settings, key);
    const QString text = QString::fromUtf8(value);
    g_free(value);
    return text;
}

// The listed bindings in their stored order, cut to the part after base:
// ".../custom-keybindings/custom0/" becomes "custom0/". The order matters, since the tests compare
// whole lists.
QStringList paths()
{
    GSettings *settings = g_settings_new(mediaKeys);
    gchar **list = g_settings_get_strv(settings, "custom-keybindings");
    QStringList result;
    for (gchar **path = list; *path; ++path)
        result << QString::fromUtf8(*path).mid(base.size());
    g_strfreev(list);
    g_object_unref(settings);
    return result;
}

// The user's settings as a row describes them, everything else at its default.
void arrange(const QList<Binding> &bindings, const QString &workspaceKey)
{
    // Taking a path off the list does not erase the values stored under it, so the paths that rows
    // use or add() may create are reset even when they are not listed.
    for (const QString &path : paths() + QStringList{"velkarin/", "velkarin1/", "custom0/"}) {
        GSettings *settings = customAt(path);
        for (const char *key : {"name", "command", "binding"})
            g_settings_reset(settings, key);
        g_object_unref(settings);
    }
    GSettings *list = g_settings_new(mediaKeys);
    // Owns the bytes that strv points to below, so it has to outlive the g_settings_set_strv()
    // call.
    std::vector<QByteArray> encoded;
    for (const Binding &binding : bindings) {
        GSettings *settings = customAt(binding.path);
        g_settings_set_string(settings, "name", binding.name.toUtf8().constData());
        g_settings_set_string(settings, "command", binding.command.toUtf8().constData());
        g_settings_set_string(settings, "binding", binding.binding.toUtf8().constData());
        g_object_unref(settings);
        encoded.push_back((base + binding.path).toUtf8());
    }
    std::vector<const gchar *> strv;
    for (const QByteArray &path : encoded)
        strv.push_back(path.constData());
    // The array has to end in a null pointer. With no bindings this is its only element, which
    // stores an empty list.
    strv.push_back(nullptr);
    g_settings_set_strv(list, "custom-keybindings", strv.data());
    g_object_unref(list);
    GSettings *wm = g_settings_new("org.gnome.desktop.wm.keybindings");
    // Reset even when the row sets no key, or the accelerator from an earlier row would still hold
    // the combination.
    g_settings_reset(wm, "switch-to-workspace-1");
    if (!workspaceKey.isEmpty()) {
        const QByteArray accelerator = workspaceKey.toUtf8();
        const gchar *value[] = {accelerator.constData(), nullptr};
        g_settings_set_strv(wm, "switch-to-workspace-1", value);
    }
    g_object_unref(wm);
    // GSettings writes are asynchronous; this waits for them, so that the code under test starts
    // from the finished arrangement.
    g_settings_sync();
}

} // namespace

class TestGnomeKeybinding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_programs.isValid());
        // Programs a binding may run: two executables, and one that lost its execute bit.
        const QDir programs(m_programs.path());
        QVERIFY(programs.mkpath(QStringLiteral("My Apps")) && programs.mkpath(QStringLiteral("plain")));
        // The folder with a space in its name makes quoting matter in the commands; the one under
        // "plain" stays without an execute bit.
        for (const QString &name : {program(), m_programs.filePath(QStringLiteral("My Apps/velkarin")),
                                    m_programs.filePath(QStringLiteral("plain/velkarin"))}) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n");
            file.close();
            if (!name.contains(QLatin1String("/plain/")))
                QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));
        }
        // The keyfile backend keeps the settings in the session's private config folder.
        QCOMPARE(qgetenv("GSETTINGS_BACKEND"), QByteArray("keyfile"));
        // A skip here skips the whole class, since opening a schema that is not installed would
        // abort the process.
        if (!GnomeKeybinding::isAvailable())
            QSKIP("GNOME's media-keys settings schemas are not installed");
    }

    void setUp_data()
    {
        QTest::addColumn<QList<Binding>>("before");
        QTest::addColumn<QString>("workspaceKey"); // a built-in keybinding's accelerator
        // What isSetUp() must say before add() is called.
        QTest::addColumn<bool>("setUpBefore");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("takenBy");
        QTest::addColumn<QStringList>("after");
        using State = GnomeKeybinding::Outcome::State;
        const Binding terminal{"custom0/", "Terminal", "weston-terminal", "<Super>t"};
        const QString apps = m_programs.filePath(QStringLiteral("My Apps/velkarin"));
        QTest::newRow("none before") << QList<Binding>{} << QString() << false << int(State::Added) << QString()
                                     << QStringList{"velkarin/"};
        QTest::newRow("the user's own are kept")
            << QList<Binding>{terminal} << QString() << false << int(State::Added) << QString()
            << QStringList{"custom0/", "velkarin/"};
        // Its key is Super+V and not ours, yet it counts as set up: what matters is that it runs
        // an existing program with --toggle.
        QTest::newRow("one running the toggle already: no second copy")
            << QList<Binding>{terminal, {"custom1/", "Search", "'" + apps + "' --toggle", "<Super>v"}} << QString()
            << true << int(State::AlreadySet) << QString() << QStringList{"custom0/", "custom1/"};
        // The same combination as <Control><Super>g in another spelling, so the clash has to be
        // found by meaning and not by comparing text. The entry's own name is what gets reported.
        QTest::newRow("the combination runs something else")
            << QList<Binding>{{"custom0/", "Files", "nautilus", "<Primary><Mod4>G"}} << QString() << false
            << int(State::Taken) << QString("Files") << QStringList{"custom0/"};
        // No custom binding clashes here; the key is held by the window manager setting that
        // arrange() writes from the workspaceKey column.
        QTest::newRow("a built-in keybinding holds it")
            << QList<Binding>{terminal} << QString("<Super><Control>g") << false << int(State::Taken)
            << QString("Switch to workspace 1") << QStringList{"custom0/"};
        // The path alone does not make an entry ours. The foreign one stays and the new entry goes
        // to the next name, velkarin1/.
        QTest::newRow("our path's name is taken by another binding")
            << QList<Binding>{{"velkarin/", "Other", "other-tool", "<Super>x"}} << QString() << false
            << int(State::Added) << QString() << QStringList{"velkarin/", "velkarin1/"};
        // A build folder that `./run` used, deleted since: the keys run nothing.
        QTest::newRow("ours whose program is gone is pointed at this one")
            << QList<Binding>{terminal,
                              {"velkarin/", "Velkarin", "'" + m_programs.filePath("gone/velkarin") + "' --toggle",
                               "<Control><Super>g"}}
            << QString() << false << int(State::Added) << QString() << QStringList{"custom0/", "velkarin/"};
        // The entry is rewritten in place: velkarin/ keeps its position before custom0/ and no
        // velkarin1/ is made. The state is still Added, not AlreadySet.
        QTest::newRow("ours whose program cannot be run is pointed at this one")
            << QList<Binding>{{"velkarin/", "Velkarin", "'" + m_programs.filePath("plain/velkarin") + "' --toggle",
                               "<Control><Super>g"},
                              terminal}
            << QString() << false << int(State::Added) << QString() << QStringList{"velkarin/", "custom0/"};
    }

    // Runs one row: arrange the settings, check what is reported before add(), call it, then check
    // its outcome, the list, the untouched bindings and the entry it wrote.
    void setUp()
    {
        QFETCH(QList<Binding>, before);
        QFETCH(QString, workspaceKey);
        QFETCH(bool, setUpBefore);
        QFETCH(int, state);
        QFETCH(QString, takenBy);
        QFETCH(QStringList, after);
        arrange(before, workspaceKey);
        QCOMPARE(GnomeKeybinding::isSetUp(), setUpBefore);
        // An entry of ours that runs nothing is what launch repairs.
        const bool ours = std::any_of(before.begin(), before.end(),
                                      [](const Binding &b) { return GnomeKeybinding::runsToggle(b.command); });
        // Stale means that a toggle command is there but cannot run. The row with the deleted
        // program has ours true and setUpBefore false, so true is expected; the row with the
        // working one has both true, so false.
        QCOMPARE(GnomeKeybinding::hasStaleEntry(), ours && !setUpBefore);

        const GnomeKeybinding::Outcome outcome = GnomeKeybinding::add(program());
        QCOMPARE(int(outcome.state), state);
        QCOMPARE(outcome.takenBy, takenBy);
        QCOMPARE(paths(), after);
        // The path the new or repaired entry must have, derived from the expected list: velkarin1/
        // if that is in it, else velkarin/. It is empty when nothing was added, so the loop below
        // then checks each earlier binding.
        const QString ourPath = outcome.state == GnomeKeybinding::Outcome::State::Added
            ? QStringLiteral("velkarin") + (after.contains(QStringLiteral("velkarin1/")) ? "1/" : "/")
            : QString();
        for (const Binding &binding : before) { // the user's own, untouched
            // A repaired entry is meant to change, so it is left out here and checked further
            // down.
            if (binding.path == ourPath)
                continue;
            GSettings *settings = customAt(binding.path);
            QCOMPARE(read(settings, "command"), binding.command);
            QCOMPARE(read(settings, "binding"), binding.binding);
            g_object_unref(settings);
        }
        if (outcome.state == GnomeKeybinding::Outcome::State::Added) {
            GSettings *ours = customAt(ourPath);
            QCOMPARE(read(ours, "name"), QStringLiteral("Velkarin"));
            // The single quotes keep a path with spaces together as one argument.
            QCOMPARE(read(ours, "command"), "'" + program() + "' --toggle");
            QCOMPARE(read(ours, "binding"), QStringLiteral("<Control><Super>g"));
            g_object_unref(ours);
            QVERIFY(GnomeKeybinding::isSetUp());
            QVERIFY(!GnomeKeybinding::hasStaleEntry());
            // A second set-up finds it.
            QCOMPARE(GnomeKeybinding::add(program()).state,
                     GnomeKeybinding::Outcome::State::AlreadySet);
            // The repeated call must not have added a second entry.
            QCOMPARE(paths(), after);
        }
    }

    // Each accelerator is compared with the one that set-up writes, <Control><Super>g.
    void combinationsAndCommands_data()
    {
        QTest::addColumn<QString>("accelerator");
        QTest::addColumn<bool>("same");
        QTest::newRow("ours") << "<Control><Super>g" << true;
        QTest::newRow("other spellings") << "<Primary><Mod4>G" << true;
        QTest::newRow("modifier order") << "<Super><Ctrl>g" << true;
        QTest::newRow("another key") << "<Control><Super>h" << false;
        // Modifiers have to match exactly: one more or one fewer makes a different combination.
        QTest::newRow("a modifier more") << "<Control><Super><Shift>g" << false;
        QTest::newRow("a modifier less") << "<Super>g" << false;
        // An empty accelerator means that the binding has no key, so it must not match ours.
        QTest::newRow("disabled") << "" << false;
    }

    void combinationsAndCommands()
    {
        QFETCH(QString, accelerator);
        QFETCH(bool, same);
        QCOMPARE(GnomeKeybinding::sameCombination(accelerator, QString::fromLatin1(GnomeKeybinding::accelerator)), same);
    }

    void toggleCommands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("runs");
        QTest::newRow("on PATH") << "velkarin --toggle" << true;
        // The test creates no such file: a command is recognised by its text alone. That lets an
        // entry whose program is gone still be known as ours.
        QTest::newRow("a quoted path with a space") << "'/opt/My Apps/velkarin' --toggle" << true;
        QTest::newRow("another option") << "velkarin --search x" << false;
        QTest::newRow("another program") << "notvelkarin --toggle" << false;
        // --toggle has to be the only argument; being the first one is not enough.
        QTest::newRow("more arguments") << "velkarin --toggle --json" << false;
        // Such a command cannot be split into arguments, and the answer is then false.
        QTest::newRow("unbalanced quote") << "'velkarin --toggle" << false;
    }

    void toggleCommands()
    {
        QFETCH(QString, command);
        QFETCH(bool, runs);
        QCOMPARE(GnomeKeybinding::runsToggle(command), runs);
    }

private:
    // The running executable, as set-up passes it.
    QString program() const { return m_programs.filePath(QStringLiteral("velkarin")); }

    // Deleted with its contents when the test object goes. The rows take their paths from it, so
    // it has to stay the same folder for the whole run.
    QTemporaryDir m_programs;
};

// Needs no display: the tests work on settings, files and strings only.
QTEST_GUILESS_MAIN(TestGnomeKeybinding)
#include "tst_gnomekeybinding.moc"
