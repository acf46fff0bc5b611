// Stand-in for the velkarin executable's start-up until the application
// exists: the command line and the single-instance hand-off as the app does
// them, with a pretend panel whose changes are printed one per line:
// "primary", "shown (launch)", "shown", "hidden".
#include "platform/Autostart.h"
#include "platform/CommandLine.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>

#include <cstdio>

using velkarin::Autostart;
using velkarin::CommandLine;
using velkarin::SingleInstance;

namespace {

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const CommandLine commandLine = CommandLine::parse(app.arguments());
    switch (commandLine.action) {
    case CommandLine::Action::Help:
        std::fputs(qPrintable(CommandLine::helpText()), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::fputs(qPrintable(CommandLine::versionText()), stdout);
        return 0;
    case CommandLine::Action::Autostart: {
        const Autostart::Outcome outcome = commandLine.autostartOn
                                               ? Autostart::enable(QCoreApplication::applicationFilePath())
                                               : Autostart::disable();
        std::fprintf(outcome.ok ? stdout : stderr, "%s\n", qPrintable(outcome.message));
        return outcome.ok ? 0 : 1;
    }
    case CommandLine::Action::Invalid:
        std::fprintf(stderr, "%s\n%s", qPrintable(commandLine.error), qPrintable(CommandLine::helpText()));
        return 2;
    case CommandLine::Action::Run:
    case CommandLine::Action::Toggle:
        break;
    }
    const bool toggle = commandLine.action == CommandLine::Action::Toggle;

    SingleInstance instance;
    if (instance.registerPrimary() == SingleInstance::Claim::AlreadyRunning)
        return SingleInstance::callRunning(toggle ? SingleInstance::Request::Toggle : SingleInstance::Request::Show)
                       == SingleInstance::CallResult::Delivered
                   ? 0
                   : 1;

    bool shown = false;
    QObject::connect(&instance, &SingleInstance::showRequested, &app, [&shown] {
        shown = true;
        say("shown");
    });
    QObject::connect(&instance, &SingleInstance::toggleRequested, &app, [&shown] {
        shown = !shown;
        say(shown ? "shown" : "hidden");
    });
    say("primary");
    if (toggle) {
        // Started by --toggle with nothing running: show the panel once launched.
        QMetaObject::invokeMethod(&app, [&shown] {
            shown = true;
            say("shown (launch)");
        }, Qt::QueuedConnection);
    }
    return app.exec();
}
