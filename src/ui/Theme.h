#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

// Colour roles and text styles of the panel, taken from the current palette
// and application font so light and dark themes are followed.
namespace velkarin::Theme {

// Measures in logical pixels.
inline constexpr int panelWidth = 600;
inline constexpr int listHeight = 360;
inline constexpr int emptyStateHeight = 120;
inline constexpr qreal cornerRadius = 12;
inline constexpr int fieldFontPixels = 20;
inline constexpr int smallFontPixels = 9; // the lock mark and the "ORG" badge

QColor accent(const QPalette &palette);
QColor primary(const QPalette &palette);
QColor secondary(const QPalette &palette);
QColor tertiary(const QPalette &palette);
// The panel's translucent background.
QColor panelBackground(const QPalette &palette);
// Separator lines and the panel outline.
QColor separator(const QPalette &palette);
QColor outline(const QPalette &palette);
// Text that reports a failure: a red that stays readable on the palette's
// window and base colours, light or dark.
QColor negative(const QPalette &palette);

QFont bodyFont();
QFont captionFont();
QFont fieldFont();

// Colour with its alpha multiplied by opacity.
QColor withOpacity(QColor colour, qreal opacity);

} // namespace velkarin::Theme
