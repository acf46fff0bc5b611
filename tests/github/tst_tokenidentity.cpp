// A token's kind and GitHub's word on its expiry.
#include "github/TokenIdentity.h"

#include <QTest>
#include <QTimeZone>

using namespace velkarin;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(velkarin::TokenKind)

class TestTokenIdentity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kindOf_data()
    {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<bool>("scopes");
        QTest::addColumn<TokenKind>("kind");
        QTest::newRow("ghp_") << QByteArray("ghp_abc") << true << TokenKind::Classic;
        QTest::newRow("github_pat_, even with scopes") << QByteArray("github_pat_abc") << true << TokenKind::FineGrained;
        QTest::newRow("gho_ from the GitHub CLI") << QByteArray("gho_abc") << true << TokenKind::OAuth;
        QTest::newRow("no prefix, scopes listed") << QByteArray("0123abcd") << true << TokenKind::Classic;
        QTest::newRow("no prefix, no scopes") << QByteArray("0123abcd") << false << TokenKind::Unknown;
        QTest::newRow("a prefix is matched whole") << QByteArray("github_pa") << false << TokenKind::Unknown;
    }
    void kindOf()
    {
        QFETCH(QByteArray, token);
        QFETCH(bool, scopes);
        QFETCH(TokenKind, kind);
        QCOMPARE(TokenIdentity::kindOf(token, scopes), kind);
    }

    void expiryFrom_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QDateTime>("expiry"); // invalid: none
        const QDateTime at(QDate(2026, 12, 24), QTime(10, 0), QTimeZone::utc());
        QTest::newRow("UTC") << QByteArray("2026-12-24 10:00:00 UTC") << at;
        QTest::newRow("+0100") << QByteArray("2026-12-24 11:00:00 +0100") << at;
        QTest::newRow("-05:00") << QByteArray("2026-12-24 05:00:00 -05:00") << at;
        QTest::newRow("surrounding blanks") << QByteArray(" 2026-12-24 10:00:00 UTC ") << at;
        QTest::newRow("no such day") << QByteArray("2026-02-30 10:00:00 UTC") << QDateTime();
        QTest::newRow("no zone") << QByteArray("2026-12-24 10:00:00") << QDateTime();
        QTest::newRow("an offset beyond any zone") << QByteArray("2026-12-24 10:00:00 +2500") << QDateTime();
        QTest::newRow("ISO form is not GitHub's") << QByteArray("2026-12-24T10:00:00Z") << QDateTime();
        QTest::newRow("empty") << QByteArray() << QDateTime();
    }
    void expiryFrom()
    {
        QFETCH(QByteArray, header);
        QFETCH(QDateTime, expiry);
        const std::optional<QDateTime> parsed = TokenIdentity::expiryFrom(header);
        QCOMPARE(parsed.has_value(), expiry.isValid());
        if (parsed)
            QCOMPARE(*parsed, expiry);
    }
};

QTEST_APPLESS_MAIN(TestTokenIdentity)
#include "tst_tokenidentity.moc"
