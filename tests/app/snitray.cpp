// A StatusNotifierItem tray for shell-driven tests (the Wayland sessions):
// owns the watcher name, says "registered" once an item registers, and on
// each "activate" line on standard input clicks the item as a host does on a
// left click, then says "activated".
#include "SniWatcher.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

using namespace velkarin::test;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    SniWatcher watcher;
    if (!bus.registerObject(SniWatcher::path, &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                | QDBusConnection::ExportAllProperties)
        || !bus.registerService(SniWatcher::service)) {
        std::fputs("snitray: cannot own the watcher name\n", stderr);
        return 1;
    }
    QObject::connect(&watcher, &SniWatcher::StatusNotifierItemRegistered, &app, [](const QString &item) {
        std::printf("registered %s\n", qPrintable(item));
        std::fflush(stdout);
    });
    std::printf("ready\n");
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char line[256];
        if (!std::fgets(line, sizeof line, stdin)) {
            app.quit();
            return;
        }
        if (QByteArray(line).trimmed() != "activate" || watcher.itemService.isEmpty())
            return;
        QDBusMessage call = QDBusMessage::createMethodCall(watcher.itemService, watcher.itemPath,
                                                           QStringLiteral("org.kde.StatusNotifierItem"),
                                                           QStringLiteral("Activate"));
        call.setArguments({640, 10});
        const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
        std::printf("%s\n", reply.type() == QDBusMessage::ReplyMessage ? "activated" : "activate failed");
        std::fflush(stdout);
    });
    return app.exec();
}
