#pragma once

#include <QDBusConnection>
#include <QString>
#include <functional>

class QObject;

namespace velkarin::KdeShortcut {

// Asks Plasma's shortcut daemon (kglobalaccel) whether it knows the desktop
// entry `desktopFileId` (say "org.velkarin.Velkarin.desktop"), whose
// X-KDE-Shortcuts then serve our combination. `answer` runs once on the GUI
// thread, with false when the daemon does not answer; never if `context` is gone.
void query(const QDBusConnection &bus, const QString &desktopFileId, QObject *context,
           std::function<void(bool held)> answer);

} // namespace velkarin::KdeShortcut
