// Runs one Keychain call in a process of its own, so a test can point it at a
// bus of its choosing. Prints "absent" or "present <length>" (never the token), "set" or why not.
#include "github/Keychain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

using namespace Qt::StringLiterals;
namespace Keychain = velkarin::Keychain;

namespace {

const char *storeText(Keychain::StoreOutcome outcome)
{
    switch (outcome) {
    case Keychain::StoreOutcome::Stored: return "set";
    case Keychain::StoreOutcome::NoService: return "not set: no service";
    case Keychain::StoreOutcome::NoCollection: return "not set: no collection";
    case Keychain::StoreOutcome::Locked: return "not set: locked";
    case Keychain::StoreOutcome::Refused: return "not set: refused";
    case Keychain::StoreOutcome::TimedOut: break;
    }
    return "not set: timed out";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    for (const QString &call : args) {
        if (call == "get"_L1) {
            const Keychain::Token token = Keychain::read(Keychain::Unlock::DontAsk);
            out << (token.lookup == Keychain::Lookup::Found ? u"present %1"_s.arg(token.text().size()) : u"absent"_s)
                << '\n';
        } else if (call == "set"_L1) {
            out << storeText(Keychain::set(u"ghp_probe-tøken-for-e2e"_s)) << '\n';
        } else if (call == "clear"_L1) {
            static_cast<void>(Keychain::clear());
            out << "cleared\n";
        } else {
            return 2;
        }
        out.flush();
    }
    return 0;
}
