#include "accounts/Account.h"
#include "accounts/AccountHost.h"

#include <QTest>

using namespace velkarin;
using Kind = AccountHost::Kind;
using namespace Qt::StringLiterals;

class tst_AccountHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("typed");
        // Empty: refused.
        QTest::addColumn<QString>("api");
        QTest::addColumn<QString>("web");
        QTest::addColumn<QString>("label");

        QTest::newRow("github.com") << Kind::GitHubCom << "" << "https://api.github.com" << "https://github.com"
                                    << "github.com";
        QTest::newRow("server") << Kind::EnterpriseServer << "https://ghe.example.com"
                                << "https://ghe.example.com/api/v3" << "https://ghe.example.com" << "ghe.example.com";
        QTest::newRow("server with a path and a slash")
            << Kind::EnterpriseServer << " https://example.com/github/ " << "https://example.com/github/api/v3"
            << "https://example.com/github" << "example.com/github";
        QTest::newRow("server without a scheme") << Kind::EnterpriseServer << "ghe.example.com"
                                                 << "https://ghe.example.com/api/v3" << "https://ghe.example.com"
                                                 << "ghe.example.com";
        QTest::newRow("server's API typed") << Kind::EnterpriseServer << "https://ghe.example.com/api/v3/"
                                            << "https://ghe.example.com/api/v3" << "https://ghe.example.com"
                                            << "ghe.example.com";
        QTest::newRow("loopback over http") << Kind::EnterpriseServer << "http://127.0.0.1:8080/ghe"
                                            << "http://127.0.0.1:8080/ghe/api/v3" << "http://127.0.0.1:8080/ghe"
                                            << "127.0.0.1:8080/ghe";
        QTest::newRow("http elsewhere") << Kind::EnterpriseServer << "http://ghe.example.com" << "" << "" << "";
        QTest::newRow("user info") << Kind::EnterpriseServer << "https://me:pw@ghe.example.com" << "" << "" << "";
        QTest::newRow("query") << Kind::EnterpriseServer << "https://ghe.example.com/?x=1" << "" << "" << "";
        QTest::newRow("fragment") << Kind::EnterpriseServer << "https://ghe.example.com/#x" << "" << "" << "";
        QTest::newRow("another scheme") << Kind::EnterpriseServer << "ftp://ghe.example.com" << "" << "" << "";
        QTest::newRow("empty") << Kind::EnterpriseServer << "  " << "" << "" << "";
        QTest::newRow("github.com as a server") << Kind::EnterpriseServer << "https://github.com" << "" << "" << "";
        QTest::newRow("ghe.com as a server") << Kind::EnterpriseServer << "https://acme.ghe.com" << "" << "" << "";
        QTest::newRow("residency") << Kind::DataResidency << "acme.ghe.com" << "https://api.acme.ghe.com"
                                   << "https://acme.ghe.com" << "acme.ghe.com";
        QTest::newRow("residency, name only") << Kind::DataResidency << "Acme" << "https://api.acme.ghe.com"
                                              << "https://acme.ghe.com" << "acme.ghe.com";
        QTest::newRow("residency as a URL") << Kind::DataResidency << "https://acme.ghe.com/"
                                            << "https://api.acme.ghe.com" << "https://acme.ghe.com" << "acme.ghe.com";
        QTest::newRow("residency, another domain") << Kind::DataResidency << "acme.example.com" << "" << "" << "";
        QTest::newRow("residency, path") << Kind::DataResidency << "acme.ghe.com/x" << "" << "" << "";
        QTest::newRow("residency, user info") << Kind::DataResidency << "me@acme.ghe.com" << "" << "" << "";
        QTest::newRow("residency, leading dash") << Kind::DataResidency << "-acme.ghe.com" << "" << "" << "";
    }
    void parse()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, typed);
        QFETCH(QString, api);
        QFETCH(QString, web);
        QFETCH(QString, label);
        const AccountHost::Parsed parsed = AccountHost::parse(kind, typed);
        if (api.isEmpty()) {
            QVERIFY(!parsed.endpoints);
            QVERIFY(!parsed.refusal.isEmpty());
            // The sentence never repeats a password.
            QVERIFY(!parsed.refusal.contains(u"pw"));
            return;
        }
        QVERIFY2(parsed.endpoints, qPrintable(parsed.refusal));
        QCOMPARE(parsed.endpoints->apiBase(), api);
        QCOMPARE(parsed.endpoints->webBase(), web);
        const Account account{u"a1"_s, api, web, {}, {}, {}};
        QCOMPARE(account.hostLabel(), label);
    }

    void keyringSlots()
    {
        // The earlier version's item stays the first account's.
        QCOMPARE((Account{u"default"_s, {}, {}, {}, {}, {}}.keyringSlot()), u"github-token"_s);
        QCOMPARE((Account{u"3fa9c1"_s, {}, {}, {}, {}, {}}.keyringSlot()), u"github-token:3fa9c1"_s);
    }
};

QTEST_GUILESS_MAIN(tst_AccountHost)
#include "tst_accounthost.moc"
