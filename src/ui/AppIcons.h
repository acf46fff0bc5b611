#pragma once

#include <QColor>
#include <QIcon>

namespace velkarin::AppIcons {

// The application icon (scalable artwork in the resources).
QIcon appIcon();

// The monochrome tray icon, drawn in `colour` (by default the palette's
// window text colour, so it reads on light and dark panels alike).
QIcon trayIcon(const QColor &colour = QColor());

} // namespace velkarin::AppIcons
