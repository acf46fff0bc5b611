#include "AppIcons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSvgRenderer>

// Q_INIT_RESOURCE must be used outside any namespace; the artwork lives in a
// static library, so nothing else pulls the resource object in.
static void initAppResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(app);
        return true;
    }();
    Q_UNUSED(done);
}

namespace velkarin::AppIcons {

QIcon appIcon()
{
    initAppResources();
    return QIcon(QStringLiteral(":/app/org.velkarin.Velkarin.svg"));
}

QIcon trayIcon(const QColor &colour)
{
    initAppResources();
    const QColor ink = colour.isValid() ? colour : QGuiApplication::palette().color(QPalette::WindowText);
    QSvgRenderer renderer(QStringLiteral(":/app/org.velkarin.Velkarin-symbolic.svg"));
    QIcon icon;
    // Sharp at the usual tray sizes, on 1× and 2× screens.
    for (int size : {16, 22, 24, 32, 44, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter, QRectF(0, 0, size, size));
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), ink);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace velkarin::AppIcons
