#pragma once

#include <QColor>
#include <QPixmap>
#include <QSizeF>
#include <QStringView>

// Monochrome SVG icons from the resources, filled with one colour and
// rasterised at the device pixel ratio of the target so they stay sharp at 2x.
namespace velkarin::TintedIcon {

enum class Name { Folder, Building, Lock, Search, Star };

// Rendered once per (name, size, colour, ratio) and cached; GUI thread only.
// The returned pixmap carries devicePixelRatio, so drawPixmap at a logical
// point gives the logical size.
QPixmap pixmap(Name name, QSizeF logicalSize, const QColor &colour, qreal devicePixelRatio);

// Width/height ratio of the icon's artwork.
qreal aspectRatio(Name name);

} // namespace velkarin::TintedIcon
