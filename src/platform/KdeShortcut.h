#pragma once

#include <QDBusConnection>
#include <QString>
#include <functional>

class QObject;

namespace velkarin::KdeShortcut {

// The desktop entry's action whose X-KDE-Shortcuts names our combination.
inline constexpr char toggleAction[] = "toggle";

// Asks Plasma's shortcut daemon (kglobalaccel) whether the desktop entry
// `desktopFileId` (say "org.velkarin.Velkarin.desktop") holds a key for its
// toggle action, which then serves our combination. `answer` runs once on the
// GUI thread, with false when the daemon does not answer, does not know the
// entry, or knows it with no key (logged: the user cleared it, or Plasma never
// gave it one); never if `context` is gone.
void query(const QDBusConnection &bus, const QString &desktopFileId, QObject *context,
           std::function<void(bool held)> answer);

} // namespace velkarin::KdeShortcut
