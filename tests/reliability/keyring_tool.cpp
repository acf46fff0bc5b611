// Keychain calls on request, one per line read from stdin, in a process that
// keeps its bus connection between calls (the app's situation while its
// keyring goes away). Prints "<result> <milliseconds>"; never the token.
//   get   -> "present <length>" or "absent"
//   set   -> "set" or "not-set"      (stores the reliability test token)
#include "github/Keychain.h"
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
            const velkarin::Keychain::Token token = velkarin::Keychain::read(velkarin::Keychain::Unlock::DontAsk);
            result = token.lookup == velkarin::Keychain::Lookup::Found ? u"present %1"_s.arg(token.text().size())
                                                                       : u"absent"_s;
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
