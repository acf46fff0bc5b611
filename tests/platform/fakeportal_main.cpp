// velkarin_fake_portal [--decline|--bind-none|--refuse-session|--no-shortcuts|--bind-empty|--remembered|
//                       --gnome-add|--gnome-cancel|--ask]
// Owns org.freedesktop.portal.Desktop on the session bus, prints "ready" and
// serves until stdin closes.
#include "FakePortal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    FakePortal::Mode mode = FakePortal::Mode::Accept;
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--decline")))
        mode = FakePortal::Mode::Decline;
    else if (args.contains(QStringLiteral("--bind-none")))
        mode = FakePortal::Mode::BindNone;
    else if (args.contains(QStringLiteral("--refuse-session")))
        mode = FakePortal::Mode::RefuseSession;
    else if (args.contains(QStringLiteral("--no-shortcuts")))
        mode = FakePortal::Mode::NoShortcuts;
    else if (args.contains(QStringLiteral("--bind-empty")))
        mode = FakePortal::Mode::BindEmpty;
    else if (args.contains(QStringLiteral("--remembered")))
        mode = FakePortal::Mode::Remembered;
    else if (args.contains(QStringLiteral("--gnome-add")))
        mode = FakePortal::Mode::GnomeAdd;
    else if (args.contains(QStringLiteral("--gnome-cancel")))
        mode = FakePortal::Mode::GnomeCancel;
    else if (args.contains(QStringLiteral("--ask")))
        mode = FakePortal::Mode::Ask;

    FakePortal portal(mode);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                   QDBusConnection::SubPath)
        || !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        std::fprintf(stderr, "fake portal: cannot own the portal name\n");
        return 1;
    }

    // Ends with the test that started it, even if that test crashes.
    QSocketNotifier stdinWatch(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinWatch, &QSocketNotifier::activated, &app, [&app] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
