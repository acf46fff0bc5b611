#pragma once

#include <QString>

namespace velkarin {

// Start at login through the freedesktop autostart folder:
// $XDG_CONFIG_HOME/autostart/<app id>.desktop (normally ~/.config/autostart).
class Autostart
{
public:
    struct Outcome
    {
        enum class State { Done, Failed };
        State state = State::Failed;
        QString message; // one line for the user: stdout when Done, stderr otherwise
    };

    // Writes the entry, replacing any earlier one, so that login starts `binaryPath`.
    [[nodiscard]] static Outcome enable(const QString &binaryPath);
    // Removes the entry; not having one is not an error.
    [[nodiscard]] static Outcome disable();

    static bool isEnabled();
    static QString entryPath();
    // What enable() writes.
    static QString entryText(const QString &binaryPath);
};

} // namespace velkarin
