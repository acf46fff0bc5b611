#pragma once

#include <QString>
#include <QStringList>

namespace velkarin {

// The few options `velkarin` takes. Qt's own options (-platform …) are gone
// from QCoreApplication::arguments() by the time this sees them.
struct CommandLine
{
    enum class Action {
        Run,     // start, or show the running instance's panel
        Toggle,  // --toggle: show or hide the running instance's panel, starting one if none runs
        Autostart, // --autostart on|off: write or remove the login entry (`autostartOn`) and exit
        Search,  // --search QUERY [--json]: print the ranked results (`query`, `json`) and exit
        Open,    // --open URL: open an item's page (`url`) and exit
        Help,    // --help: print helpText() and exit 0
        Version, // --version: print versionText() and exit 0
        Invalid, // print `error` and helpText() to stderr and exit 2
    };

    Action action = Action::Run;
    bool autostartOn = false; // with Action::Autostart: on (true) or off
    QString error;
    QString query; // with Action::Search; may be empty
    bool json = false; // with Action::Search: JSON lines
    QString url; // with Action::Open

    // `arguments` as from QCoreApplication::arguments(): the program first.
    static CommandLine parse(const QStringList &arguments);
    static QString helpText();
    static QString versionText();
};

} // namespace velkarin
