#include "ui/TintedIcon.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

// Q_INIT_RESOURCE must be used outside any namespace. The icons live in a
// static library, so nothing would pull the resource object in otherwise.
static void initUiResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(ui);
        return true;
    }();
    Q_UNUSED(done);
}

namespace velkarin::TintedIcon {

namespace {

QString resourcePath(Name name)
{
    switch (name) {
    case Name::Folder:
        return QStringLiteral(":/velkarin/ui/icons/folder.svg");
    case Name::Building:
        return QStringLiteral(":/velkarin/ui/icons/building.svg");
    case Name::Lock:
        return QStringLiteral(":/velkarin/ui/icons/lock.svg");
    case Name::Search:
        return QStringLiteral(":/velkarin/ui/icons/search.svg");
    case Name::Star:
        return QStringLiteral(":/velkarin/ui/icons/star.svg");
    }
    return {};
}

QSvgRenderer &renderer(Name name)
{
    // Never destroyed, so the renderers stay reachable to the end of the run.
    static auto *renderers = new QHash<int, QSvgRenderer *>;
    QSvgRenderer *&r = (*renderers)[int(name)];
    if (!r) {
        initUiResources();
        r = new QSvgRenderer(resourcePath(name)); // kept for the whole run
    }
    return *r;
}

} // namespace

qreal aspectRatio(Name name)
{
    const QRectF box = renderer(name).viewBoxF();
    return box.height() > 0 ? box.width() / box.height() : 1.0;
}

QPixmap pixmap(Name name, QSizeF logicalSize, const QColor &colour, qreal devicePixelRatio)
{
    const QSize pixels(qMax(1, int(std::ceil(logicalSize.width() * devicePixelRatio))),
                       qMax(1, int(std::ceil(logicalSize.height() * devicePixelRatio))));
    const QString key = QStringLiteral("%1|%2x%3|%4|%5")
                            .arg(int(name))
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(colour.rgba(), 0, 16)
                            .arg(devicePixelRatio);
    static QHash<QString, QPixmap> cache;
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;

    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer(name).render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
        // Keep the artwork's coverage, replace its colour.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), colour);
    }
    QPixmap result = QPixmap::fromImage(std::move(image));
    result.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, result);
    return result;
}

} // namespace velkarin::TintedIcon
