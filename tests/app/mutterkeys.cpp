// Keys for a headless mutter, which has no virtual-keyboard protocol: a
// remote-desktop session over D-Bus (org.gnome.Mutter.RemoteDesktop). The
// session ends when its creator leaves the bus, so this one process holds it
// and reads commands from standard input, one per line:
//   type TEXT      types printable ASCII text
//   key NAME       presses and releases Return, Escape, Down, Up or Tab
//   ctrl L         Ctrl+L (Ctrl+Shift+l for an upper-case L)
// Each command is answered with "done" once sent.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QHash>
#include <QSocketNotifier>
#include <QThread>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
    QDBusInterface remote(service, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), service, bus);
    const QDBusReply<QDBusObjectPath> created = remote.call(QStringLiteral("CreateSession"));
    if (!created.isValid()) {
        std::fprintf(stderr, "mutterkeys: CreateSession failed: %s\n", qPrintable(created.error().message()));
        return 1;
    }
    QDBusInterface session(service, created.value().path(), QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"),
                           bus);
    const QDBusMessage started = session.call(QStringLiteral("Start"));
    if (started.type() != QDBusMessage::ReplyMessage) {
        std::fprintf(stderr, "mutterkeys: Start failed: %s\n", qPrintable(started.errorMessage()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    const QHash<QByteArray, quint32> named{
        {"Return", 0xff0d}, {"Escape", 0xff1b}, {"Down", 0xff54}, {"Up", 0xff52}, {"Tab", 0xff09}};
    auto tap = [&](quint32 keysym) {
        session.call(QStringLiteral("NotifyKeyboardKeysym"), keysym, true);
        session.call(QStringLiteral("NotifyKeyboardKeysym"), keysym, false);
        QThread::msleep(15);
    };
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char line[512];
        if (!std::fgets(line, sizeof line, stdin)) {
            app.quit();
            return;
        }
        const QByteArray command = QByteArray(line).chopped(QByteArray(line).endsWith('\n') ? 1 : 0);
        if (command.startsWith("type ")) {
            for (char c : command.mid(5)) {
                if (c >= 0x20 && c < 0x7f)
                    tap(quint32(uchar(c))); // printable ASCII keysyms are the characters themselves
            }
        } else if (command.startsWith("key ") && named.contains(command.mid(4))) {
            tap(named.value(command.mid(4)));
        } else if (command.startsWith("ctrl ") && command.size() == 6) {
            // Ctrl (and Shift for an upper-case letter) held around one letter.
            const char letter = command.at(5);
            const bool shift = letter >= 'A' && letter <= 'Z';
            session.call(QStringLiteral("NotifyKeyboardKeysym"), quint32(0xffe3), true);
            if (shift)
                session.call(QStringLiteral("NotifyKeyboardKeysym"), quint32(0xffe1), true);
            tap(quint32(uchar(shift ? letter - 'A' + 'a' : letter)));
            if (shift)
                session.call(QStringLiteral("NotifyKeyboardKeysym"), quint32(0xffe1), false);
            session.call(QStringLiteral("NotifyKeyboardKeysym"), quint32(0xffe3), false);
        }
        std::printf("done\n");
        std::fflush(stdout);
    });
    const int status = app.exec();
    session.call(QStringLiteral("Stop"));
    return status;
}
