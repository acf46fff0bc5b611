#include "CommandLine.h"

#include "BuildConfig.h"

namespace velkarin {

CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine result;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        Action action;
        if (argument == QLatin1String("--toggle"))
            action = Action::Toggle;
        else if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            action = Action::Help;
        else if (argument == QLatin1String("--version"))
            action = Action::Version;
        else
            return {Action::Invalid, QStringLiteral("velkarin: unknown option '%1'").arg(argument)};
        // --help and --version win over --toggle, whatever the order.
        if (result.action == Action::Run || action == Action::Help
            || (action == Action::Version && result.action != Action::Help))
            result.action = action;
    }
    return result;
}

QString CommandLine::helpText()
{
    return QStringLiteral(
        "Usage: velkarin [--toggle]\n"
        "Jump to any of your GitHub repositories or organisations from a global hot key (Ctrl+Super+G).\n"
        "\n"
        "  --toggle   Show or hide the search panel of the running Velkarin, starting it\n"
        "             first if it is not running. Bind this command to a key in your\n"
        "             desktop's keyboard settings where the hot key is not available.\n"
        "  --help     Show this help and exit.\n"
        "  --version  Show the version and exit.\n");
}

QString CommandLine::versionText()
{
    return QStringLiteral("velkarin %1\n").arg(QString::fromLatin1(build::version));
}

} // namespace velkarin
