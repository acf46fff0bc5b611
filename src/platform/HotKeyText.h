#pragma once

#include <QString>
#include <Qt>

namespace velkarin::HotKeyText {

// A key combination as the current desktop writes it in its own settings:
// "Ctrl+Meta+G" on KDE Plasma, "Ctrl+Super+G" elsewhere. Empty for a key
// without a name.
QString forDesktop(Qt::Key key, Qt::KeyboardModifiers modifiers);

} // namespace velkarin::HotKeyText
