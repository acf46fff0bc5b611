#include "CommandLine.h"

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
        return 2;
    case CommandLine::Action::Version:
        return 3;
    case CommandLine::Action::Help:
    case CommandLine::Action::Invalid:
        return 4;
    }
    return 4;
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine result;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        Action action;
        if (argument == QLatin1String("--toggle")) {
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
                return {Action::Invalid, false, QStringLiteral("velkarin: --autostart takes 'on' or 'off'")};
            action = Action::Autostart;
            // The last one given counts.
            result.autostartOn = value == QLatin1String("on");
        } else {
            return {Action::Invalid, false, QStringLiteral("velkarin: unknown option '%1'").arg(argument)};
        }
        if (precedence(action) >= precedence(result.action))
            result.action = action;
    }
    return result;
}

QString CommandLine::helpText()
{
    return QStringLiteral(
               "Usage: velkarin [--toggle]\n"
               "       velkarin --autostart on|off\n"
               "Jump to any of your GitHub repositories or organisations from a global hot key (Ctrl+Super+G).\n"
               "\n"
               "  --toggle          Show or hide the search panel of the running Velkarin, starting\n"
               "                    it first if it is not running. Bind this command to a key in your\n"
               "                    desktop's keyboard settings where the hot key is not available.\n"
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
