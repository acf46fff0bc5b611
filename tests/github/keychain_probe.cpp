// Runs one Keychain call in a process of its own, so a test can point it at a
// bus of its choosing. Prints "absent" or "present <length>" (never the token), "set" or why not.
#include "github/Keychain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    for (const QString &call : args) {
        if (call == "get"_L1) {
            const std::optional<QString> token = velkarin::Keychain::get();
            out << (token ? u"present %1"_s.arg(token->size()) : u"absent"_s) << '\n';
        } else if (call == "set"_L1) {
            using velkarin::Keychain::StoreFailure;
            const auto failure = velkarin::Keychain::set(u"ghp_probe-tøken-for-e2e"_s);
            out << (!failure                                    ? "set"
                    : *failure == StoreFailure::NoService       ? "not set: no service"
                    : *failure == StoreFailure::NoCollection    ? "not set: no collection"
                    : *failure == StoreFailure::Refused         ? "not set: refused"
                                                                : "not set: timed out")
                << '\n';
        } else if (call == "clear"_L1) {
            velkarin::Keychain::clear();
            out << "cleared\n";
        } else {
            return 2;
        }
        out.flush();
    }
    return 0;
}
