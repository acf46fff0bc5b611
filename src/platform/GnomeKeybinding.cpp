#include "platform/GnomeKeybinding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <vector>

namespace velkarin::GnomeKeybinding {

namespace {

constexpr char mediaKeysSchema[] = "org.gnome.settings-daemon.plugins.media-keys";
constexpr char customSchema[] = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr char customBase[] = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
constexpr char listKey[] = "custom-keybindings";

// Where else GNOME keeps key combinations that would take ours first.
constexpr const char *builtInSchemas[] = {
    "org.gnome.desktop.wm.keybindings", "org.gnome.shell.keybindings", "org.gnome.mutter.keybindings",
    "org.gnome.mutter.wayland.keybindings", mediaKeysSchema,
};

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Settings = std::unique_ptr<GSettings, ObjectUnref>;
struct SchemaUnref {
    void operator()(GSettingsSchema *schema) const { g_settings_schema_unref(schema); }
};
using Schema = std::unique_ptr<GSettingsSchema, SchemaUnref>;
struct StrvFree {
    void operator()(gchar **strv) const { g_strfreev(strv); }
};
using Strv = std::unique_ptr<gchar *[], StrvFree>;

Schema lookup(const char *id)
{
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    return Schema(source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr);
}

QString stringKey(GSettings *settings, const char *key)
{
    gchar *value = g_settings_get_string(settings, key);
    const QString text = QString::fromUtf8(value);
    g_free(value);
    return text;
}

QStringList customPaths(GSettings *mediaKeys)
{
    const Strv paths(g_settings_get_strv(mediaKeys, listKey));
    QStringList list;
    for (gchar **path = paths.get(); path && *path; ++path)
        list << QString::fromUtf8(*path);
    return list;
}

Settings custom(const QString &path)
{
    // A path that does not end in '/' would abort the program inside GLib.
    if (!path.startsWith(QLatin1Char('/')) || !path.endsWith(QLatin1Char('/')) || path.contains(QStringLiteral("//")))
        return nullptr;
    return Settings(g_settings_new_with_path(customSchema, path.toUtf8().constData()));
}

// The modifiers and the key of an accelerator, in one spelling.
struct Combination {
    QSet<QString> modifiers;
    QString key;
    bool operator==(const Combination &) const = default;
};

Combination parse(const QString &accelerator)
{
    static const QRegularExpression modifier(QStringLiteral("^<([^<>]+)>"));
    Combination combination;
    QString rest = accelerator.trimmed();
    for (QRegularExpressionMatch match = modifier.match(rest); match.hasMatch(); match = modifier.match(rest)) {
        const QString name = match.captured(1).toLower();
        if (name == QLatin1String("primary") || name == QLatin1String("control") || name == QLatin1String("ctrl")
            || name == QLatin1String("ctl"))
            combination.modifiers.insert(QStringLiteral("control"));
        else if (name == QLatin1String("super") || name == QLatin1String("mod4"))
            combination.modifiers.insert(QStringLiteral("super"));
        else if (name == QLatin1String("alt") || name == QLatin1String("mod1"))
            combination.modifiers.insert(QStringLiteral("alt"));
        else
            combination.modifiers.insert(name);
        rest = rest.mid(match.capturedLength());
    }
    combination.key = rest.toLower();
    return combination;
}

// What in the built-in keybindings holds `accelerator`: the key's summary, or its name.
QString builtInHolder(const QString &accelerator)
{
    for (const char *id : builtInSchemas) {
        const Schema schema = lookup(id);
        if (!schema)
            continue;
        const Settings settings(g_settings_new(id));
        const Strv keys(g_settings_schema_list_keys(schema.get()));
        for (gchar **key = keys.get(); key && *key; ++key) {
            GVariant *value = g_settings_get_value(settings.get(), *key);
            QStringList accelerators;
            if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
                accelerators << QString::fromUtf8(g_variant_get_string(value, nullptr));
            } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) {
                gsize count = 0;
                const gchar **strings = g_variant_get_strv(value, &count);
                for (gsize i = 0; i < count; ++i)
                    accelerators << QString::fromUtf8(strings[i]);
                g_free(strings);
            }
            g_variant_unref(value);
            for (const QString &candidate : std::as_const(accelerators)) {
                if (!sameCombination(candidate, accelerator))
                    continue;
                GSettingsSchemaKey *schemaKey = g_settings_schema_get_key(schema.get(), *key);
                const QString summary = QString::fromUtf8(g_settings_schema_key_get_summary(schemaKey));
                g_settings_schema_key_unref(schemaKey);
                return summary.isEmpty() ? QString::fromUtf8(*key) : summary;
            }
        }
    }
    return {};
}

// A command's words as the settings daemon splits them; nothing when it cannot.
std::optional<QStringList> words(const QString &command)
{
    gchar **argv = nullptr;
    if (!g_shell_parse_argv(command.toUtf8().constData(), nullptr, &argv, nullptr))
        return std::nullopt;
    const Strv owned(argv);
    QStringList arguments;
    for (gchar **argument = argv; *argument; ++argument)
        arguments << QString::fromUtf8(*argument);
    return arguments;
}

// Whether the command's program is an executable file: a binding left behind
// by a build folder that was deleted runs nothing when the keys are pressed.
bool programRuns(const QString &command)
{
    const std::optional<QStringList> arguments = words(command);
    if (!arguments || arguments->isEmpty())
        return false;
    const QString &program = arguments->constFirst();
    if (!program.contains(QLatin1Char('/')))
        return !QStandardPaths::findExecutable(program).isEmpty();
    // The settings daemon starts commands in the home folder.
    const QFileInfo file(QDir::home(), program);
    return file.isFile() && file.isExecutable();
}

QByteArray toggleCommand(const QString &program)
{
    gchar *quoted = g_shell_quote(QFile::encodeName(program).constData());
    const QByteArray command = QByteArray(quoted) + " --toggle";
    g_free(quoted);
    return command;
}

} // namespace

bool sameCombination(const QString &left, const QString &right)
{
    const Combination a = parse(left);
    return !a.key.isEmpty() && a == parse(right);
}

bool runsToggle(const QString &command)
{
    const QStringList arguments = words(command).value_or(QStringList());
    return arguments.size() == 2 && QFileInfo(arguments.at(0)).fileName() == QLatin1String("velkarin")
        && arguments.at(1) == QLatin1String("--toggle");
}

bool isAvailable()
{
    return lookup(mediaKeysSchema) && lookup(customSchema);
}

namespace {

// For each custom keybinding that runs our toggle: whether its program still runs.
QList<bool> ourEntriesRun()
{
    QList<bool> runs;
    if (!isAvailable())
        return runs;
    const Settings mediaKeys(g_settings_new(mediaKeysSchema));
    for (const QString &path : customPaths(mediaKeys.get())) {
        const Settings binding = custom(path);
        if (!binding)
            continue;
        const QString command = stringKey(binding.get(), "command");
        if (runsToggle(command))
            runs.append(programRuns(command));
    }
    return runs;
}

} // namespace

bool isSetUp()
{
    return ourEntriesRun().contains(true);
}

bool hasStaleEntry()
{
    return ourEntriesRun().contains(false);
}

Outcome add(const QString &program)
{
    if (!isAvailable())
        return {Outcome::State::Unavailable, {}};
    const QString ours = QString::fromLatin1(accelerator);
    const Settings mediaKeys(g_settings_new(mediaKeysSchema));
    QStringList paths = customPaths(mediaKeys.get());
    QStringList stale; // ours, whose program is gone
    for (const QString &path : std::as_const(paths)) {
        const Settings binding = custom(path);
        if (!binding)
            continue;
        const QString command = stringKey(binding.get(), "command");
        if (!runsToggle(command))
            continue;
        if (programRuns(command))
            return {Outcome::State::AlreadySet, {}};
        stale << path;
    }
    if (!stale.isEmpty()) {
        // Pointed at this executable where they are, their names and keys kept:
        // the user may have chosen them in GNOME's Settings.
        const QByteArray command = toggleCommand(program);
        for (const QString &path : std::as_const(stale))
            g_settings_set_string(custom(path).get(), "command", command.constData());
        g_settings_sync();
        return {Outcome::State::Added, {}};
    }
    for (const QString &path : std::as_const(paths)) {
        const Settings binding = custom(path);
        if (!binding)
            continue;
        if (sameCombination(stringKey(binding.get(), "binding"), ours)) {
            const QString name = stringKey(binding.get(), "name");
            return {Outcome::State::Taken, name.isEmpty() ? stringKey(binding.get(), "command") : name};
        }
    }
    const QString holder = builtInHolder(ours);
    if (!holder.isEmpty())
        return {Outcome::State::Taken, holder};

    // A path of our own beside the user's others, as GNOME's Settings names them.
    QString path = QString::fromLatin1(customBase) + QStringLiteral("velkarin/");
    for (int n = 1; paths.contains(path); ++n)
        path = QString::fromLatin1(customBase) + QStringLiteral("velkarin%1/").arg(n);
    const Settings binding = custom(path);
    const QByteArray command = toggleCommand(program);
    g_settings_set_string(binding.get(), "name", "Velkarin");
    g_settings_set_string(binding.get(), "command", command.constData());
    g_settings_set_string(binding.get(), "binding", accelerator);

    paths << path;
    QList<QByteArray> encoded;
    for (const QString &each : std::as_const(paths))
        encoded << each.toUtf8();
    std::vector<const gchar *> list;
    for (const QByteArray &each : std::as_const(encoded))
        list.push_back(each.constData());
    list.push_back(nullptr);
    // Written after the binding itself, so the settings daemon never lists a path without a command.
    g_settings_set_strv(mediaKeys.get(), listKey, list.data());
    g_settings_sync();
    return {Outcome::State::Added, {}};
}

} // namespace velkarin::GnomeKeybinding
