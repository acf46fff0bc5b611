#include "ui/Theme.h"

#include <QApplication>

namespace velkarin::Theme {

QColor withOpacity(QColor colour, qreal opacity)
{
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

QColor accent(const QPalette &palette) { return palette.color(QPalette::Active, QPalette::Highlight); }

QColor primary(const QPalette &palette) { return palette.color(QPalette::Active, QPalette::WindowText); }

// Secondary and tertiary text are the primary colour at reduced opacity, as
// label hierarchies usually are; PlaceholderText is not reliably derived from
// the text colour across styles.
QColor secondary(const QPalette &palette) { return withOpacity(primary(palette), 0.55); }

QColor tertiary(const QPalette &palette) { return withOpacity(primary(palette), 0.35); }

QColor panelBackground(const QPalette &palette)
{
    return withOpacity(palette.color(QPalette::Active, QPalette::Window), 0.94);
}

QColor separator(const QPalette &palette) { return withOpacity(primary(palette), 0.12); }

QColor outline(const QPalette &palette) { return withOpacity(primary(palette), 0.08); }

QColor negative(const QPalette &palette)
{
    // One red cannot serve both: a dark red sinks into a dark window and a
    // light one washes out on white. Both keep a contrast above 4.5:1.
    const bool dark = palette.color(QPalette::Active, QPalette::Window).lightnessF() < 0.5;
    return dark ? QColor(0xff, 0x7b, 0x72) : QColor(0xc4, 0x2b, 0x1c);
}

QFont bodyFont() { return QApplication::font(); }

QFont captionFont()
{
    QFont font = QApplication::font();
    if (font.pixelSize() > 0)
        font.setPixelSize(qMax(1, qRound(font.pixelSize() * 0.85)));
    else
        font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

QFont fieldFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(fieldFontPixels);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace velkarin::Theme
