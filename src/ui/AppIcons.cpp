#include "ui/AppIcons.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <cmath>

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

namespace {

const QString symbolicArtwork = QStringLiteral(":/app/org.velkarin.Velkarin-symbolic.svg");

// The glyph in the ink colour over a copy of itself, grown by about a
// sixteenth of the size, in the outline colour.
QImage twoToneGlyph(int size)
{
    const int radius = std::max(1, int(std::lround(size / 16.0)));
    QImage glyph(size, size, QImage::Format_ARGB32_Premultiplied);
    glyph.fill(Qt::transparent);
    {
        QSvgRenderer renderer(symbolicArtwork);
        QPainter painter(&glyph);
        // Leave room for the outline inside the square.
        renderer.render(&painter, QRectF(radius, radius, size - 2 * radius, size - 2 * radius));
    }
    auto tinted = [&glyph](QRgb colour) {
        QImage copy = glyph;
        QPainter painter(&copy);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(copy.rect(), QColor::fromRgba(colour));
        return copy;
    };
    const QImage outline = tinted(trayOutline);
    const QImage ink = tinted(trayInk);

    QImage result(size, size, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            if (dx * dx + dy * dy <= radius * radius + radius)
                painter.drawImage(QPoint(dx, dy), outline);
        }
    }
    painter.drawImage(QPoint(0, 0), ink);
    return result;
}

// An icon with a theme name and pixmaps of our own: QIcon::fromTheme would
// give the name but the theme's single-colour pixmaps, and a pixmap icon has
// no name to export.
class TrayIconEngine final : public QIconEngine
{
public:
    explicit TrayIconEngine(QString themeName)
        : m_name(std::move(themeName))
    {
    }

    QIconEngine *clone() const override { return new TrayIconEngine(*this); }
    QString key() const override { return QStringLiteral("VelkarinTrayIconEngine"); }
    QString iconName() override { return m_name; }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (int size : sizesDrawn)
            sizes.append(QSize(size, size));
        return sizes;
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::max(1, std::min(size.width(), size.height()));
        auto it = m_cache.constFind(side);
        if (it == m_cache.constEnd())
            it = m_cache.insert(side, QPixmap::fromImage(twoToneGlyph(side)));
        return *it;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QSize device(qRound(rect.width() * dpr), qRound(rect.height() * dpr));
        painter->drawPixmap(rect, pixmap(device, mode, state));
    }

private:
    // Sharp at the usual tray sizes, on 1× and 2× screens.
    static constexpr int sizesDrawn[] = {16, 22, 24, 32, 44, 48, 64};

    QString m_name;
    QHash<int, QPixmap> m_cache;
};

} // namespace

QIcon appIcon()
{
    initAppResources();
    return QIcon(QStringLiteral(":/app/org.velkarin.Velkarin.svg"));
}

QIcon trayIcon(const QString &themeName)
{
    initAppResources();
    return QIcon(new TrayIconEngine(themeName));
}

} // namespace velkarin::AppIcons
