// Which 403s are one organisation refusing the token, and where the fix is.
#include "github/OrgRefusal.h"

#include <QTest>

using namespace velkarin;
using namespace Qt::StringLiterals;

namespace {

const QString web = u"https://github.example"_s;

QByteArray message(const QString &text)
{
    return R"({"message":")" + text.toUtf8() + R"(","documentation_url":"https://docs.github.com/rest"})";
}

} // namespace

Q_DECLARE_METATYPE(std::optional<velkarin::OrgRefusal>)

class TestOrgRefusal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void from_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("sso");
        QTest::addColumn<QByteArray>("permissions");
        QTest::addColumn<std::optional<OrgRefusal>>("refusal");
        using K = OrgRefusal::Kind;
        const QUrl tokens(web + u"/settings/personal-access-tokens"_s);
        const QByteArray classic = message(u"`acme` forbids access via a personal access token (classic). Please use a "
                                           "GitHub App, OAuth App, or a personal access token with fine-grained "
                                           "permissions."_s);
        QTest::newRow("classic tokens forbidden") << 403 << classic << QByteArray() << QByteArray()
                                                  << std::optional(OrgRefusal{K::ClassicForbidden, u"acme"_s, {},
                                                                              QUrl(tokens.toString() + u"/new"_s)});
        QTest::newRow("the same words on another status are not a refusal")
            << 404 << classic << QByteArray() << QByteArray() << std::optional<OrgRefusal>();
        QTest::newRow("approval pending")
            << 403
            << message(u"`acme` forbids access via a fine-grained personal access token that is pending approval."_s)
            << QByteArray() << QByteArray() << std::optional(OrgRefusal{K::PendingApproval, u"acme"_s, {}, tokens});
        QTest::newRow("a token lifetime policy is not something this step fixes")
            << 403
            << message(u"The 'acme' organization forbids access via a fine-grained personal access tokens if the "
                       "token's lifetime is greater than 366 days."_s)
            << QByteArray() << QByteArray() << std::optional<OrgRefusal>();
        QTest::newRow("permissions named: the first set that would do")
            << 403 << message(u"Resource not accessible by personal access token"_s) << QByteArray()
            << QByteArray("contents=read,pull_requests=read; issues=write")
            << std::optional(OrgRefusal{K::MissingPermission, {}, u"Contents: read, Pull requests: read"_s, tokens});
        QTest::newRow("a permission missing, none named")
            << 403 << message(u"Resource not accessible by personal access token"_s) << QByteArray() << QByteArray()
            << std::optional(OrgRefusal{K::MissingPermission, {}, {}, tokens});
        QTest::newRow("single sign-on on our host: its link")
            << 403 << message(u"Resource protected by organization SAML enforcement."_s)
            << QByteArray("required; url=https://github.example/orgs/acme/sso?authorization_request=AB12")
            << QByteArray()
            << std::optional(OrgRefusal{K::SingleSignOn, u"acme"_s, {},
                                        QUrl(u"https://github.example/orgs/acme/sso?authorization_request=AB12"_s)});
        QTest::newRow("single sign-on, a user-info trick: our own page")
            << 403 << QByteArray("{}")
            << QByteArray("required; url=https://github.example@elsewhere.example/orgs/acme/sso") << QByteArray()
            << std::optional(OrgRefusal{K::SingleSignOn, u"acme"_s, {}, QUrl(web + u"/settings/tokens"_s)});
        QTest::newRow("single sign-on over plain http: our own page")
            << 403 << QByteArray("{}") << QByteArray("required; url=http://github.example/orgs/acme/sso")
            << QByteArray() << std::optional(OrgRefusal{K::SingleSignOn, u"acme"_s, {}, QUrl(web + u"/settings/tokens"_s)});
        QTest::newRow("an organisation name that is no login is left out")
            << 403
            << message(u"`a b/../c` forbids access via a personal access token (classic)."_s) << QByteArray()
            << QByteArray()
            << std::optional(OrgRefusal{K::ClassicForbidden, {}, {}, QUrl(tokens.toString() + u"/new"_s)});
        QTest::newRow("any other 403") << 403 << message(u"Forbidden"_s) << QByteArray() << QByteArray()
                                       << std::optional<OrgRefusal>();
    }
    void from()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, sso);
        QFETCH(QByteArray, permissions);
        QFETCH(std::optional<OrgRefusal>, refusal);
        const std::optional<OrgRefusal> found = OrgRefusal::from(status, body, sso, permissions, web);
        QCOMPARE(found.has_value(), refusal.has_value());
        if (!refusal)
            return;
        QCOMPARE(int(found->kind), int(refusal->kind));
        QCOMPARE(found->org, refusal->org);
        QCOMPARE(found->permission, refusal->permission);
        QCOMPARE(found->fix, refusal->fix);
    }
};

QTEST_APPLESS_MAIN(TestOrgRefusal)
#include "tst_orgrefusal.moc"
