#include "platform/CommandLine.h"

#include "BuildConfig.h"

namespace velkarin {

namespace {

// Options that print or change something and exit win over those that start
// the app, whatever the order: --help, then --version, then --autostart.
int precedence(CommandLine::Action action)
{
    switch (action) {
    case CommandLine::Action::Run:
        return 0;
    case CommandLine::Action::Toggle:
        return 1;
    case CommandLine::Action::Autostart:
    case CommandLine::Action::Search:
    case CommandLine::Action::Open:
        return 2;
    case CommandLine::Action::Version:
        return 3;
    case CommandLine::Action::Help:
    case CommandLine::Action::Invalid:
        return 4;
    }
    return 4;
}

CommandLine invalid(const QString &message)
{
    CommandLine result;
    result.action = CommandLine::Action::Invalid;
    result.error = message;
    return result;
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine result;
    // "--name value" or "--name=value"; false when the value is missing.
    const auto valueOf = [&arguments](qsizetype &i, const QString &name, QString &value) {
        const QString &argument = arguments.at(i);
        if (argument.startsWith(name + u'=')) {
            value = argument.mid(name.size() + 1);
            return true;
        }
        if (argument != name || i + 1 >= arguments.size())
            return false;
        value = arguments.at(++i);
        return true;
    };
    bool json = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        Action action;
        if (argument == QLatin1String("--json")) {
            json = true;
            continue;
        }
        if (argument == QLatin1String("--search") || argument.startsWith(QLatin1String("--search="))) {
            if (!valueOf(i, QStringLiteral("--search"), result.query))
                return invalid(QStringLiteral("velkarin: --search takes a query (use '' for the whole catalogue)"));
            action = Action::Search;
        } else if (argument == QLatin1String("--open") || argument.startsWith(QLatin1String("--open="))) {
            if (!valueOf(i, QStringLiteral("--open"), result.url))
                return invalid(QStringLiteral("velkarin: --open takes a URL"));
            action = Action::Open;
        } else if (argument == QLatin1String("--toggle")) {
            action = Action::Toggle;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            action = Action::Help;
        } else if (argument == QLatin1String("--version")) {
            action = Action::Version;
        } else if (argument == QLatin1String("--autostart") || argument.startsWith(QLatin1String("--autostart="))) {
            QString value;
            if (argument.contains(QLatin1Char('=')))
                value = argument.section(QLatin1Char('='), 1);
            else if (i + 1 < arguments.size())
                value = arguments.at(++i);
            if (value != QLatin1String("on") && value != QLatin1String("off"))
                return invalid(QStringLiteral("velkarin: --autostart takes 'on' or 'off'"));
            action = Action::Autostart;
            // The last one given counts.
            result.autostartOn = value == QLatin1String("on");
        } else {
            return invalid(QStringLiteral("velkarin: unknown option '%1'").arg(argument));
        }
        if (precedence(action) >= precedence(result.action))
            result.action = action;
    }
    if (json && result.action != Action::Search && result.action != Action::Help && result.action != Action::Version)
        return invalid(QStringLiteral("velkarin: --json goes with --search"));
    result.json = json;
    return result;
}

QString CommandLine::helpText()
{
    return QStringLiteral(
               "Usage: velkarin [--toggle]\n"
               "       velkarin --search QUERY [--json]\n"
               "       velkarin --open URL\n"
               "       velkarin --autostart on|off\n"
               "Jump to any of your GitHub repositories or organisations from a global hot key (Ctrl+Super+G).\n"
               "\n"
               "  --toggle          Show or hide the search panel of the running Velkarin, starting\n"
               "                    it first if it is not running. Bind this command to a key in your\n"
               "                    desktop's keyboard settings where the hot key is not available.\n"
               "  --search QUERY    Print the repositories and organisations that match QUERY, best\n"
               "                    first, one per line: title, owner and URL separated by tabs. An\n"
               "                    empty QUERY ('') lists the whole catalogue, for launchers such as\n"
               "                    rofi, fuzzel or wofi that filter it themselves. Asks the running\n"
               "                    Velkarin, or reads its cached catalogue; never uses the network.\n"
               "  --json            With --search: one JSON object per line (title, owner, url,\n"
               "                    kind, private).\n"
               "  --open URL        Open a repository's or organisation's page, as the panel does;\n"
               "                    pages elsewhere are refused.\n"
               "  --autostart on    Start Velkarin when you log in (writes %1.desktop\n"
               "                    in $XDG_CONFIG_HOME/autostart, normally ~/.config/autostart).\n"
               "  --autostart off   Stop starting Velkarin at login (removes that file).\n"
               "  --help            Show this help and exit.\n"
               "  --version         Show the version and exit.\n")
        .arg(QLatin1String(build::appId));
}

QString CommandLine::versionText()
{
    return QStringLiteral("velkarin %1\n").arg(QString::fromLatin1(build::version));
}

} // namespace velkarin
