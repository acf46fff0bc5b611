#pragma once

#include <QString>
#include <Qt>
#include <optional>

namespace velkarin::KeySym {

// The X keysym of a Qt key (the unshifted one: Qt::Key_G gives XK_g), for the
// keys a global hot key may sensibly use; nothing for any other key.
std::optional<quint32> fromQtKey(Qt::Key key);

// The xkbcommon name of that keysym ("g", "F5", "space"), as global-shortcut
// triggers spell keys; empty for a key fromQtKey does not know.
QString name(Qt::Key key);

} // namespace velkarin::KeySym
