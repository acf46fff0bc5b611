// Runs one Keychain call in a process of its own, so a test can point it at a
// bus of its choosing. Prints what each call found or did (see describe() and
// storeText()), never the token.
#include "github/Keychain.h"
#include "StoredToken.h"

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
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &call = args.at(i);
        // Another account's item: "set-slot SLOT", "clear-slot SLOT".
        if ((call == "set-slot"_L1 || call == "clear-slot"_L1) && i + 1 < args.size()) {
            const QString slot = args.at(++i);
            if (call == "set-slot"_L1)
                out << storeText(Keychain::set(u"ghp_probe-tøken-for-e2e"_s, Keychain::Unlock::DontAsk, slot)) << '\n';
            else
                out << (Keychain::clear(Keychain::Unlock::DontAsk, slot) == Keychain::ClearOutcome::Cleared
                            ? "cleared"
                            : "not cleared")
                    << '\n';
        } else if (call == "get"_L1) {
            out << velkarin::test::describe(Keychain::read(Keychain::Unlock::DontAsk)) << '\n';
        } else if (call == "set"_L1) {
            out << storeText(Keychain::set(u"ghp_probe-tøken-for-e2e"_s)) << '\n';
        } else if (call == "clear"_L1) {
            const Keychain::ClearOutcome outcome = Keychain::clear();
            out << (outcome == Keychain::ClearOutcome::Cleared  ? "cleared"
                    : outcome == Keychain::ClearOutcome::Locked ? "locked"
                                                                : "unreachable")
                << '\n';
        } else {
            return 2;
        }
        out.flush();
    }
    return 0;
}
