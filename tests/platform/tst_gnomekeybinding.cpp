#include "platform/GnomeKeybinding.h"

#include <QTest>

#include <gio/gio.h>

using namespace velkarin;

namespace {

constexpr char mediaKeys[] = "org.gnome.settings-daemon.plugins.media-keys";
constexpr char custom[] = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
const QString base = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");

struct Binding {
    QString path; // under base
    QString name;
    QString command;
    QString binding;
};

GSettings *customAt(const QString &path)
{
    return g_settings_new_with_path(custom, (base + path).toUtf8().constData());
}

QString read(GSettings *settings, const char *key)
{
    gchar *value = g_settings_get_string(settings, key);
    const QString text = QString::fromUtf8(value);
    g_free(value);
    return text;
}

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
    for (const QString &path : paths() + QStringList{"velkarin/", "velkarin1/", "custom0/"}) {
        GSettings *settings = customAt(path);
        for (const char *key : {"name", "command", "binding"})
            g_settings_reset(settings, key);
        g_object_unref(settings);
    }
    GSettings *list = g_settings_new(mediaKeys);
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
    strv.push_back(nullptr);
    g_settings_set_strv(list, "custom-keybindings", strv.data());
    g_object_unref(list);
    GSettings *wm = g_settings_new("org.gnome.desktop.wm.keybindings");
    g_settings_reset(wm, "switch-to-workspace-1");
    if (!workspaceKey.isEmpty()) {
        const QByteArray accelerator = workspaceKey.toUtf8();
        const gchar *value[] = {accelerator.constData(), nullptr};
        g_settings_set_strv(wm, "switch-to-workspace-1", value);
    }
    g_object_unref(wm);
    g_settings_sync();
}

} // namespace

class TestGnomeKeybinding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The keyfile backend keeps the settings in the session's private config folder.
        QCOMPARE(qgetenv("GSETTINGS_BACKEND"), QByteArray("keyfile"));
        if (!GnomeKeybinding::isAvailable())
            QSKIP("GNOME's media-keys settings schemas are not installed");
    }

    void setUp_data()
    {
        QTest::addColumn<QList<Binding>>("before");
        QTest::addColumn<QString>("workspaceKey"); // a built-in keybinding's accelerator
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("takenBy");
        QTest::addColumn<QStringList>("after");
        using State = GnomeKeybinding::Outcome::State;
        const Binding terminal{"custom0/", "Terminal", "weston-terminal", "<Super>t"};
        QTest::newRow("none before") << QList<Binding>{} << QString() << int(State::Added) << QString()
                                     << QStringList{"velkarin/"};
        QTest::newRow("the user's own are kept")
            << QList<Binding>{terminal} << QString() << int(State::Added) << QString()
            << QStringList{"custom0/", "velkarin/"};
        QTest::newRow("one running the toggle already: no second copy")
            << QList<Binding>{terminal, {"custom1/", "Search", "'/opt/My Apps/velkarin' --toggle", "<Super>v"}}
            << QString() << int(State::AlreadySet) << QString() << QStringList{"custom0/", "custom1/"};
        QTest::newRow("the combination runs something else")
            << QList<Binding>{{"custom0/", "Files", "nautilus", "<Primary><Mod4>G"}} << QString()
            << int(State::Taken) << QString("Files") << QStringList{"custom0/"};
        QTest::newRow("a built-in keybinding holds it")
            << QList<Binding>{terminal} << QString("<Super><Control>g") << int(State::Taken)
            << QString("Switch to workspace 1") << QStringList{"custom0/"};
        QTest::newRow("our path's name is taken by another binding")
            << QList<Binding>{{"velkarin/", "Other", "other-tool", "<Super>x"}} << QString() << int(State::Added)
            << QString() << QStringList{"velkarin/", "velkarin1/"};
    }

    void setUp()
    {
        QFETCH(QList<Binding>, before);
        QFETCH(QString, workspaceKey);
        QFETCH(int, state);
        QFETCH(QString, takenBy);
        QFETCH(QStringList, after);
        arrange(before, workspaceKey);

        const GnomeKeybinding::Outcome outcome = GnomeKeybinding::add(QStringLiteral("/usr/bin/velkarin"));
        QCOMPARE(int(outcome.state), state);
        QCOMPARE(outcome.takenBy, takenBy);
        QCOMPARE(paths(), after);
        for (const Binding &binding : before) { // the user's own, untouched
            GSettings *settings = customAt(binding.path);
            QCOMPARE(read(settings, "command"), binding.command);
            QCOMPARE(read(settings, "binding"), binding.binding);
            g_object_unref(settings);
        }
        if (outcome.state == GnomeKeybinding::Outcome::State::Added) {
            GSettings *ours = customAt(after.constLast());
            QCOMPARE(read(ours, "name"), QStringLiteral("Velkarin"));
            QCOMPARE(read(ours, "command"), QStringLiteral("'/usr/bin/velkarin' --toggle"));
            QCOMPARE(read(ours, "binding"), QStringLiteral("<Control><Super>g"));
            g_object_unref(ours);
            QVERIFY(GnomeKeybinding::isSetUp());
            // A second set-up finds it.
            QCOMPARE(GnomeKeybinding::add(QStringLiteral("/usr/bin/velkarin")).state,
                     GnomeKeybinding::Outcome::State::AlreadySet);
            QCOMPARE(paths(), after);
        }
    }

    void combinationsAndCommands_data()
    {
        QTest::addColumn<QString>("accelerator");
        QTest::addColumn<bool>("same");
        QTest::newRow("ours") << "<Control><Super>g" << true;
        QTest::newRow("other spellings") << "<Primary><Mod4>G" << true;
        QTest::newRow("modifier order") << "<Super><Ctrl>g" << true;
        QTest::newRow("another key") << "<Control><Super>h" << false;
        QTest::newRow("a modifier more") << "<Control><Super><Shift>g" << false;
        QTest::newRow("a modifier less") << "<Super>g" << false;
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
        QTest::newRow("a quoted path with a space") << "'/opt/My Apps/velkarin' --toggle" << true;
        QTest::newRow("another option") << "velkarin --search x" << false;
        QTest::newRow("another program") << "notvelkarin --toggle" << false;
        QTest::newRow("more arguments") << "velkarin --toggle --json" << false;
        QTest::newRow("unbalanced quote") << "'velkarin --toggle" << false;
    }

    void toggleCommands()
    {
        QFETCH(QString, command);
        QFETCH(bool, runs);
        QCOMPARE(GnomeKeybinding::runsToggle(command), runs);
    }
};

QTEST_GUILESS_MAIN(TestGnomeKeybinding)
#include "tst_gnomekeybinding.moc"
