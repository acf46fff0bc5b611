#pragma once

#include <QString>
#include <QStringList>

namespace velkarin::GnomeKeybinding {

// A GNOME custom keybinding (GSettings, served by gnome-settings-daemon's
// media-keys plugin) that runs `velkarin --toggle` on Ctrl+Super+G: the way to
// the panel on GNOME desktops whose portal offers no global shortcuts.

// The accelerator as GNOME spells it.
inline constexpr char accelerator[] = "<Control><Super>g";

// Whether GNOME's media-keys settings are installed here.
bool isAvailable();

// Whether a custom keybinding already runs `velkarin --toggle` (any key)
// through a program that is still an executable file.
bool isSetUp();

// Whether a custom keybinding of ours runs `velkarin --toggle` through a
// program that is gone (a deleted build folder): it still takes the key in
// the shell, so it is pointed at the running program rather than left there.
bool hasStaleEntry();

struct Outcome {
    enum class State {
        Added,       // a new custom keybinding, or ours pointed at `program` where its program was gone
        AlreadySet,  // one running a `velkarin --toggle` that exists was there already; nothing written
        Taken,       // Ctrl+Super+G does something else; nothing written
        Unavailable, // no GNOME media-keys settings here
    };
    State state = State::Unavailable;
    QString takenBy; // with Taken: what the combination does now, as its settings name it
};

// Adds the keybinding with `program` (the absolute path of our executable) as
// the command's program, keeping every other custom keybinding; writes and
// flushes the settings before it returns.
[[nodiscard]] Outcome add(const QString &program);

// Whether two GNOME accelerators name the same combination ("<Primary><Mod4>G"
// and "<Control><Super>g" do).
bool sameCombination(const QString &left, const QString &right);

// Whether a custom keybinding's command runs our toggle.
bool runsToggle(const QString &command);

} // namespace velkarin::GnomeKeybinding
