#include "accounts/AccountList.h"
#include "accounts/MergedCatalogue.h"
#include "app/AppDelegate.h"
#include "app/BackgroundClipboard.h"
#include "app/RecentOpens.h"
#include "BuildConfig.h"
#include "core/RecentItems.h"
#include "core/ShownCatalogue.h"
#include "github/GitHubEndpoints.h"
#include "github/ProxySettings.h"
#include "launcher/CommandLineSearch.h"
#include "launcher/LauncherService.h"
#include "platform/Autostart.h"
#include "platform/CommandLine.h"
#include "platform/SingleInstance.h"
#include "platform/WindowDecorations.h"

#include <QApplication>
#include <QDBusConnection>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>

#ifdef __GLIBC__
#include <malloc.h>
#endif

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

// Our log lines are whole sentences that start with "Velkarin:": print them
// as they are, where Qt would put the category in front. Qt's own messages,
// and ours when QT_MESSAGE_PATTERN asks for a format, go through Qt's handler.
QtMessageHandler qtMessageHandler = nullptr;

void logLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    static const bool patterned = qEnvironmentVariableIsSet("QT_MESSAGE_PATTERN");
    if (!patterned && context.category && std::strncmp(context.category, "velkarin.", 9) == 0) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(message));
        return;
    }
    qtMessageHandler(type, context, message);
}

} // namespace

int main(int argc, char **argv)
{
    // The process holds the GitHub token while it syncs: its buffers are left
    // out of core dumps (SecretBytes). No core-size limit for the whole
    // process: every program we start (a browser, through xdg-open) would
    // inherit it. Not an undumpable process either: that hands /proc/PID to
    // root, and the desktop portal, which reads /proc/PID/root to learn who
    // calls, then refuses us.
#ifdef __GLIBC__
    // Each thread (the keyring's worker, Qt's network and D-Bus threads) would
    // get a malloc arena of its own, whose freed pages stay resident; two
    // arenas serve a tray utility's few threads.
    mallopt(M_ARENA_MAX, 2);
#endif
    qtMessageHandler = qInstallMessageHandler(&logLine);

    // --help, --version and --autostart must work without a display, so
    // handle them before the GUI connects to one.
    QStringList raw;
    for (int i = 0; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    const CommandLine early = CommandLine::parse(raw);
    if (early.action == CommandLine::Action::Help || early.action == CommandLine::Action::Version)
        return printAndExit(early);
    // A mistyped terminal command must be told so without a display. (Qt's
    // own options also fail this early parse; the GUI takes those below.)
    const bool terminalCommand = std::any_of(raw.begin() + 1, raw.end(), [](const QString &argument) {
        return argument.startsWith(QLatin1String("--search")) || argument.startsWith(QLatin1String("--open"))
            || argument == QLatin1String("--json") || argument.startsWith(QLatin1String("--autostart"));
    });
    if (early.action == CommandLine::Action::Invalid && terminalCommand)
        return printAndExit(early);
    if (early.action == CommandLine::Action::Search || early.action == CommandLine::Action::Open) {
        // For launchers and scripts: no display, no network, no instance started.
        QCoreApplication core(argc, argv);
        const GitHubEndpoints endpoints = GitHubEndpoints::fromEnvironment();
        if (!endpoints.isUsable()) {
            std::fprintf(stderr, "velkarin: %s\n", qPrintable(endpoints.problem()));
            return 2;
        }
        const AccountList accounts = AccountList::load();
        const Sites sites = accounts.isEmpty() ? Sites(QUrl(endpoints.webBase())) : accounts.sites();
        const Preferences &preferences = accounts.preferences();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        if (early.action == CommandLine::Action::Search) {
            const RecentItems recent = preferences.recentFirst ? RecentItems::load(RecentItems::filePath(), now)
                                                               : RecentItems();
            return CommandLineSearch::search(
                early.query, early.json, sites, [&accounts] { return MergedCatalogue::readSaved(accounts); },
                [&](const Items &items) { return ShownCatalogue(items, preferences, &recent, now); }, stdout, stderr);
        }
        // With no instance running, the page is remembered here, as the instance would.
        return CommandLineSearch::open(early.url, sites, stderr, [&](const QString &url) {
            if (!preferences.rememberRecent)
                return;
            RecentOpens recent;
            recent.setRemembering(true);
            recent.record(url, MergedCatalogue::readSaved(accounts).items, now);
        });
    }
    if (early.action == CommandLine::Action::Autostart) {
        QCoreApplication core(argc, argv);
        const Autostart::Outcome outcome = early.autostartOn
            ? Autostart::enable(QCoreApplication::applicationFilePath())
            : Autostart::disable();
        const bool done = outcome.state == Autostart::Outcome::State::Done;
        std::fprintf(done ? stdout : stderr, "%s\n", qPrintable(outcome.message));
        return done ? 0 : 1;
    }

    WindowDecorations::turnOffQtsOwn();
    QApplication app(argc, argv);
    WindowDecorations::forgetOnceRead();
    // Tray hosts show the name as the item's title (Plasma's hidden items, GNOME's
    // extension). Not used for paths: the cache folder is named on its own.
    QApplication::setApplicationName(QStringLiteral("Velkarin"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velkarin"));
    QApplication::setDesktopFileName(QString::fromUtf8(build::appId));
    QApplication::setApplicationVersion(QString::fromUtf8(build::version));
    // A tray utility: closing its last window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    const CommandLine commandLine = CommandLine::parse(QApplication::arguments());
    if (commandLine.action != CommandLine::Action::Run && commandLine.action != CommandLine::Action::Toggle)
        return printAndExit(commandLine);
    const bool toggle = commandLine.action == CommandLine::Action::Toggle;

    const GitHubEndpoints endpoints = GitHubEndpoints::fromEnvironment();
    AppDelegate controller(AccountList::load());
    // The launchers' interfaces are exported before the name is owned: a
    // launcher's call that started us is delivered once it is, and must find them.
    LauncherService launcher({
        [&controller]() -> const ShownCatalogue & { return controller.viewModel().shown(); },
        [&controller](const QString &query) { controller.showPanel(query); },
        [&controller](const QUrl &url) { controller.viewModel().openLink(url); },
        &BackgroundClipboard::copy,
        &BackgroundClipboard::canCopy,
        QUrl(endpoints.webBase()),
        [&controller] { return controller.viewModel().sites(); },
    });
    launcher.registerOn(QDBusConnection::sessionBus());
    // Launch once the event loop runs, like a desktop app's "finished launching".
    // Queued before the name is owned, so it runs before any launcher's call
    // (a second launch returns below, before the event loop runs it).
    QTimer::singleShot(0, &controller, [&controller, toggle] {
        ProxySettings::logUnused();
        controller.launch();
        if (toggle)
            controller.showPanel();
    });

    SingleInstance instance;
    if (instance.registerPrimary() == SingleInstance::Claim::AlreadyRunning) {
        const auto request = toggle ? SingleInstance::Request::Toggle : SingleInstance::Request::Show;
        return SingleInstance::callRunning(request) == SingleInstance::CallResult::Delivered ? 0 : 1;
    }

    if (!endpoints.isUsable()) {
        std::fprintf(stderr, "velkarin: %s\n", qPrintable(endpoints.problem()));
        return 2;
    }

    QObject::connect(&instance, &SingleInstance::showRequested, &controller, [&controller] { controller.showPanel(); });
    QObject::connect(&instance, &SingleInstance::toggleRequested, &controller, &AppDelegate::togglePanel);
    return app.exec();
}
