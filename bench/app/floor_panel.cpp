// The floor under the app's resident memory and start-up: the least a Qt Widgets
// tray program with a search panel maps and allocates, with none of our code.
// A tray icon, then (on SIGUSR1) a frameless translucent window with a field and
// a list of 2,600 rows, like the panel. scripts/measure-app runs it beside the
// real binary and prints both.
#include <QApplication>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2];

void onSignal(int)
{
    const char byte = 1;
    (void)!write(signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setBrush(Qt::gray);
        painter.drawEllipse(3, 3, 16, 16);
    }
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.show();

    QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    panel.setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(&panel);
    auto *field = new QLineEdit;
    field->setPlaceholderText(QStringLiteral("Search repositories and organisations"));
    auto *list = new QListWidget;
    for (int i = 0; i < 2600; ++i)
        list->addItem(QStringLiteral("service-%1-api  org-%2").arg(i).arg(i % 100));
    layout->addWidget(field);
    layout->addWidget(list);
    panel.resize(600, 460);

    // SIGUSR1 shows the panel, as the hot key would.
    (void)!socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe);
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &panel, [&panel] {
        char byte;
        (void)!read(signalPipe[0], &byte, 1);
        panel.show();
        panel.activateWindow();
    });
    std::signal(SIGUSR1, onSignal);
    return app.exec();
}
