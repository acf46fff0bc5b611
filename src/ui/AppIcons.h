#pragma once

#include <QIcon>

namespace velkarin::AppIcons {

// The application icon (scalable artwork in the resources).
QIcon appIcon();

// The tray icon. It carries `themeName` (the installed symbolic icon), so a
// StatusNotifierItem host can draw it in the panel's own colours, and its
// pixmaps are a two-tone glyph (white with a dark outline) that reads on
// dark and light panels alike, whatever the application's palette says.
QIcon trayIcon(const QString &themeName);

// The ink and outline of the tray glyph.
inline constexpr QRgb trayInk = 0xffffffff;
inline constexpr QRgb trayOutline = 0xff1e2638;

} // namespace velkarin::AppIcons
