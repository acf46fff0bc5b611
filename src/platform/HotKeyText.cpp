/*
 * Builds the text for a key combination: modifiers first, in a fixed order, then the key, joined
 * with plus signs.
 */
#include "platform/HotKeyText.h"

#include "platform/CurrentDesktop.h"

#include <QKeySequence>
#include <QStringList>

namespace velkarin::HotKeyText {

QString forDesktop(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // PortableText gives the key's untranslated name. A key without one ends here with an empty
    // text, not with bare modifiers such as "Ctrl".
    const QString keyName = QKeySequence(key).toString(QKeySequence::PortableText);
    if (keyName.isEmpty())
        return {};
    QStringList parts;
    if (modifiers & Qt::ControlModifier)
        parts << QStringLiteral("Ctrl");
    if (modifiers & Qt::AltModifier)
        parts << QStringLiteral("Alt");
    if (modifiers & Qt::ShiftModifier)
        parts << QStringLiteral("Shift");
    // The logo key: Plasma calls it Meta, GNOME and the rest Super.
    if (modifiers & Qt::MetaModifier)
        parts << (CurrentDesktop::is(QStringLiteral("KDE")) ? QStringLiteral("Meta") : QStringLiteral("Super"));
    parts << keyName;
    return parts.join(QLatin1Char('+'));
}

} // namespace velkarin::HotKeyText
