#pragma once

#include <QPalette>
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace velkarin::PlasmaColours {

// KDE Plasma's colour scheme as a Qt palette. Qt reads the scheme once, when
// the application starts; a Plasma session changes it while we run (System
// Settings, or its command-line tool), and says so on the session bus.

// The palette of a kdeglobals file's text (its [Colors:…] groups); nothing
// when it names no window colours.
std::optional<QPalette> fromKdeGlobals(const QString &text);

// The session's scheme from the user's kdeglobals, else the system's.
std::optional<QPalette> read();

// On Plasma, follows every scheme change: sets the new palette on the
// application, then runs `changed` (the tray icon asks to be drawn again).
// Elsewhere it does nothing.
void follow(QObject *context, std::function<void()> changed);

} // namespace velkarin::PlasmaColours
