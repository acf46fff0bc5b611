// Keychain calls on request, one per line read from stdin, in a process that
// keeps its bus connection between calls (the app's situation while its
// keyring goes away). Prints "<result> <milliseconds>"; never the token.
//   get   -> "present <length>", "absent", "locked" or "unreachable"
//   set   -> "set" or "not-set"      (stores the reliability test token)
#include "github/Keychain.h"
#include "StoredToken.h"
#include "TestToken.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <iostream>
#include <string>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        QElapsedTimer timer;
        timer.start();
        QString result;
        if (line == "get") {
            result = velkarin::test::describe(velkarin::Keychain::read(velkarin::Keychain::Unlock::DontAsk));
        } else if (line == "set") {
            result = velkarin::Keychain::set(velkarin::test::reliabilityToken) == velkarin::Keychain::StoreOutcome::Stored
                ? u"set"_s
                : u"not-set"_s;
        } else {
            return 2;
        }
        out << result << ' ' << timer.elapsed() << Qt::endl;
    }
    return 0;
}
