#include "AppDelegate.h"
#include "Autostart.h"
#include "BuildConfig.h"
#include "CommandLine.h"
#include "GitHubEndpoints.h"
#include "SingleInstance.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

#include <sys/prctl.h>

using namespace velkarin;

namespace {

int printAndExit(const CommandLine &commandLine)
{
    switch (commandLine.action) {
    case CommandLine::Action::Help:
        std::fputs(qPrintable(CommandLine::helpText()), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::fputs(qPrintable(CommandLine::versionText()), stdout);
        return 0;
    default:
        std::fprintf(stderr, "%s\n%s", qPrintable(commandLine.error), qPrintable(CommandLine::helpText()));
        return 2;
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The process holds the GitHub token while it syncs. Not dumpable: no core
    // dump carries it, and other processes of the same user cannot read our
    // memory (ptrace, /proc/PID/mem). Qt keeps copies of request headers that
    // we cannot wipe or mark, so the whole process is excluded, not one buffer.
    prctl(PR_SET_DUMPABLE, 0);

    // --help, --version and --autostart must work without a display, so
    // handle them before the GUI connects to one.
    QStringList raw;
    for (int i = 0; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    const CommandLine early = CommandLine::parse(raw);
    if (early.action == CommandLine::Action::Help || early.action == CommandLine::Action::Version)
        return printAndExit(early);
    if (early.action == CommandLine::Action::Autostart) {
        QCoreApplication core(argc, argv);
        const Autostart::Outcome outcome = early.autostartOn
            ? Autostart::enable(QCoreApplication::applicationFilePath())
            : Autostart::disable();
        std::fprintf(outcome.ok ? stdout : stderr, "%s\n", qPrintable(outcome.message));
        return outcome.ok ? 0 : 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velkarin"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velkarin"));
    QApplication::setDesktopFileName(QString::fromUtf8(build::appId));
    QApplication::setApplicationVersion(QString::fromUtf8(build::version));
    // A tray utility: closing its last window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    const CommandLine commandLine = CommandLine::parse(QApplication::arguments());
    if (commandLine.action != CommandLine::Action::Run && commandLine.action != CommandLine::Action::Toggle)
        return printAndExit(commandLine);
    const bool toggle = commandLine.action == CommandLine::Action::Toggle;

    SingleInstance instance;
    if (instance.registerPrimary() == SingleInstance::Claim::AlreadyRunning) {
        const auto request = toggle ? SingleInstance::Request::Toggle : SingleInstance::Request::Show;
        return SingleInstance::callRunning(request) == SingleInstance::CallResult::Delivered ? 0 : 1;
    }

    const GitHubEndpoints endpoints = GitHubEndpoints::fromEnvironment();
    if (!endpoints.isUsable()) {
        std::fprintf(stderr, "velkarin: %s\n", qPrintable(endpoints.problem()));
        return 2;
    }

    AppDelegate controller(endpoints);
    QObject::connect(&instance, &SingleInstance::showRequested, &controller, &AppDelegate::showPanel);
    QObject::connect(&instance, &SingleInstance::toggleRequested, &controller, &AppDelegate::togglePanel);
    // Launch once the event loop runs, like a desktop app's "finished launching".
    QTimer::singleShot(0, &controller, [&controller, toggle] {
        controller.launch();
        if (toggle)
            controller.showPanel();
    });
    return app.exec();
}
