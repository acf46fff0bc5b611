// What the user reads about a catalogue that is not the whole story: why the
// last refresh failed, which organisations single sign-on hides, the cap.
#include "github/CatalogueStatus.h"
#include "github/ProxySettings.h"
#include "github/DecodeError.h"
#include "github/GHError.h"
#include "github/TransportError.h"

#include <QLocale>
#include <QTest>
#include <QTimeZone>

using namespace velkarin;
using namespace Qt::StringLiterals;

namespace {

const QDateTime now = QDateTime::fromString(u"2026-06-15T12:00:00Z"_s, Qt::ISODate);

template<typename E>
std::exception_ptr thrown(E error)
{
    return std::make_exception_ptr(std::move(error));
}

TransportError transport(QNetworkReply::NetworkError code, bool timedOut = false)
{
    return TransportError(code, u"Qt's text, which may name the URL"_s, timedOut);
}

} // namespace

Q_DECLARE_METATYPE(std::exception_ptr)
Q_DECLARE_METATYPE(SyncFailure::Kind)
Q_DECLARE_METATYPE(velkarin::OrgRefusal)

class TestCatalogueStatus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failureWords_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<SyncFailure::Kind>("kind");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("reason");
        using K = SyncFailure::Kind;
        using N = QNetworkReply;
        QTest::newRow("host not found") << thrown(transport(N::HostNotFoundError)) << K::Offline << u"Offline"_s
                                        << u"no network connection"_s;
        QTest::newRow("network down") << thrown(transport(N::UnknownNetworkError)) << K::Offline << u"Offline"_s
                                      << u"no network connection"_s;
        QTest::newRow("connection refused") << thrown(transport(N::ConnectionRefusedError)) << K::Unreachable
                                            << u"GitHub unreachable"_s << u"GitHub could not be reached"_s;
        QTest::newRow("our own time-out") << thrown(transport(N::OperationCanceledError, true)) << K::TimedOut
                                          << u"GitHub timed out"_s << u"GitHub did not answer in time"_s;
        QTest::newRow("certificate") << thrown(transport(N::SslHandshakeFailedError)) << K::Certificate
                                     << u"Certificate refused"_s << u"GitHub's certificate was not accepted"_s;
        QTest::newRow("502") << thrown(GHError::status(502)) << K::HttpStatus << u"GitHub answered 502"_s
                             << u"GitHub answered 502"_s;
        QTest::newRow("401") << thrown(GHError::unauthorized()) << K::Unauthorized << u"Token refused"_s
                             << u"GitHub refused the token (401)"_s;
        QTest::newRow("401 for an expired token")
            << thrown(GHError::expired(QDateTime(QDate(2026, 6, 1), QTime(10, 0), QTimeZone::utc())))
            << K::Unauthorized << u"Token expired"_s << u"the token expired on 1 June 2026"_s;
        QTest::newRow("rate limit") << thrown(GHError::rateLimited(403, std::chrono::seconds(120))) << K::RateLimited
                                    << u"GitHub rate limit"_s << u"GitHub's rate limit was reached (403)"_s;
        QTest::newRow("proxy refuses") << thrown(transport(N::ProxyConnectionRefusedError).withProxy(u"proxy.lan:3128"_s))
                                       << K::ProxyUnreachable << u"Proxy unreachable (proxy.lan:3128)"_s
                                       << u"the proxy proxy.lan:3128 could not be reached"_s;
        QTest::newRow("proxy name unknown") << thrown(transport(N::ProxyNotFoundError).withProxy(u"nowhere:8080"_s))
                                            << K::ProxyUnreachable << u"Proxy unreachable (nowhere:8080)"_s
                                            << u"the proxy nowhere:8080 could not be reached"_s;
        QTest::newRow("no connection through a proxy")
            << thrown(transport(N::UnknownNetworkError).withProxy(u"proxy.lan:3128"_s)) << K::ProxyUnreachable
            << u"Proxy unreachable (proxy.lan:3128)"_s << u"the proxy proxy.lan:3128 could not be reached"_s;
        QTest::newRow("proxy wants a password") << thrown(transport(N::ProxyAuthenticationRequiredError))
                                                << K::ProxyAuthentication << u"The proxy asks for a password"_s
                                                << u"the proxy asks for a password (407)"_s;
        QTest::newRow("records that do not decode")
            << thrown(DecodeError(DecodeError::Reason::KeyNotFound, 3, u"name"_s)) << K::Malformed
            << u"Unreadable answer"_s << u"GitHub's answer could not be read"_s;
        QTest::newRow("answer too large") << thrown(transport(N::UnknownContentError)) << K::Malformed
                                          << u"Unreadable answer"_s << u"GitHub's answer could not be read"_s;
        QTest::newRow("not HTTP") << thrown(GHError::network()) << K::Malformed << u"Unreadable answer"_s
                                  << u"GitHub's answer could not be read"_s;
        QTest::newRow("redirect elsewhere") << thrown(transport(N::InsecureRedirectError)) << K::Redirected
                                            << u"Redirect refused"_s << u"GitHub redirected to another site"_s;
        QTest::newRow("keyring locked") << thrown(GHError::keyringLocked()) << K::KeyringLocked
                                        << u"Keyring locked"_s << u"the keyring is locked"_s;
        QTest::newRow("keyring silent") << thrown(GHError::keyringUnreachable()) << K::KeyringUnreachable
                                        << u"Keyring not answering"_s << u"the keyring did not answer"_s;
        QTest::newRow("anything else") << thrown(std::runtime_error("x")) << K::Other << u"Refresh failed"_s
                                       << u"an unexpected error"_s;
    }
    void failureWords()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(SyncFailure::Kind, kind);
        QFETCH(QString, headline);
        QFETCH(QString, reason);
        const SyncFailure failure = SyncFailure::from(error);
        QCOMPARE(failure.kind(), kind);
        QCOMPARE(failure.headline(), headline);
        QCOMPARE(failure.reason(), reason);
        QVERIFY(failure.logLine().startsWith(reason));
        // Qt's message may carry the server's words; the log line never does.
        QVERIFY(!failure.logLine().contains(u"Qt's text"_s));
    }

    void notes_data()
    {
        QTest::addColumn<SyncGaps>("gaps");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<QString>("toolTip");
        const QString status = u"Velkarin — 40 repos · 2 orgs"_s;
        const QString sso2 = u"2 organisations hide their repositories until this token is authorised for single sign-on"_s;
        const QString cap = u"Catalogue capped: showing the 2,500 most recently pushed repositories"_s;
        QTest::newRow("nothing to say") << SyncGaps{} << false << QStringList{} << status;
        QTest::newRow("failed refresh")
            << SyncGaps{} << true << QStringList{u"GitHub answered 502 — catalogue from 2 h ago"_s}
            << status + u" — last refresh failed 5 min ago: GitHub answered 502"_s;
        QTest::newRow("single sign-on, both named")
            << SyncGaps{{{1, u"acme"_s}, {2, u"zeta"_s}}, false, false} << false
            << QStringList{sso2 + u": acme, zeta"_s} << status + u'\n' + sso2 + u": acme, zeta"_s;
        QTest::newRow("single sign-on, one named")
            << SyncGaps{{{1, u"acme"_s}, {2, {}}}, false, false} << false
            << QStringList{sso2 + u": acme and 1 more"_s} << status + u'\n' + sso2 + u": acme and 1 more"_s;
        QTest::newRow("single sign-on, one organisation unnamed")
            << SyncGaps{{{7, {}}}, false, false} << false
            << QStringList{u"1 organisation hides its repositories until this token is authorised for single sign-on"_s}
            << status + u"\n1 organisation hides its repositories until this token is authorised for single sign-on"_s;
        QTest::newRow("single sign-on naming no organisation")
            << SyncGaps{{}, true, false} << false
            << QStringList{u"Some organisations hide their repositories until this token is authorised for single sign-on"_s}
            << status + u"\nSome organisations hide their repositories until this token is authorised for single sign-on"_s;
        QTest::newRow("a login with a line break stays on its line")
            << SyncGaps{{{1, u"ac\nme\u2028x"_s}}, false, false} << false
            << QStringList{u"1 organisation hides its repositories until this token is authorised for single sign-on: ac me x"_s}
            << status + u"\n1 organisation hides its repositories until this token is authorised for single sign-on: ac me x"_s;
        QTest::newRow("capped") << SyncGaps{{}, false, true} << false << QStringList{cap} << status + u'\n' + cap;
        const QString starredCap = u"Starred repositories capped: showing the first 2,500 starred"_s;
        QTest::newRow("starred capped") << SyncGaps{{}, false, false, {}, true} << false << QStringList{starredCap}
                                        << status + u'\n' + starredCap;
        QTest::newRow("all three, failure first")
            << SyncGaps{{{1, u"acme"_s}}, false, true} << true
            << QStringList{u"GitHub answered 502 — catalogue from 2 h ago"_s,
                           u"1 organisation hides its repositories until this token is authorised for single sign-on: acme"_s,
                           cap}
            << status + u" — last refresh failed 5 min ago: GitHub answered 502\n"_s
                   + u"1 organisation hides its repositories until this token is authorised for single sign-on: acme\n"_s
                   + cap;
    }
    void notes()
    {
        QFETCH(SyncGaps, gaps);
        QFETCH(bool, failed);
        QFETCH(QStringList, notes);
        QFETCH(QString, toolTip);
        CatalogueStatus status;
        // Younger than an hour unless a failure says how old it is.
        status.synced(gaps, now.addSecs(failed ? -2 * 3600 : -30 * 60));
        if (failed)
            status.failed(SyncFailure(SyncFailure::Kind::HttpStatus, 502), now.addSecs(-5 * 60));
        QStringList texts;
        for (const CatalogueStatus::Note &note : status.notes(now))
            texts << note.text;
        QCOMPARE(texts, notes);
        QCOMPARE(status.toolTip(u"40 repos · 2 orgs"_s, now), toolTip);
    }

    // An old catalogue is said to be old, a rate limit says when the next
    // refresh goes out, and a running sync shows in the tooltip.
    void timeNotes_data()
    {
        QTest::addColumn<qint64>("ageSecs");
        QTest::addColumn<bool>("limited");
        QTest::addColumn<bool>("refreshing");
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<QString>("toolTipTail");
        const QString limit = u"GitHub rate limit — next refresh at "_s
            + now.addSecs(120).toLocalTime().toString(u"HH:mm"_s);
        QTest::newRow("fresh, idle") << qint64(1800) << false << false << QStringList{} << QString();
        QTest::newRow("fresh, refreshing") << qint64(1800) << false << true << QStringList{} << u"\nRefreshing…"_s;
        QTest::newRow("after a night's suspend, refreshing")
            << qint64(8 * 3600) << false << true << QStringList{u"Catalogue from 8 h ago — refreshing"_s}
            << u"\nCatalogue from 8 h ago — refreshing"_s;
        QTest::newRow("after a night's suspend, idle")
            << qint64(8 * 3600) << false << false << QStringList{u"Catalogue from 8 h ago"_s}
            << u"\nCatalogue from 8 h ago"_s;
        QTest::newRow("rate limited") << qint64(8 * 3600) << true << false << QStringList{limit} << u" — "_s + limit;
    }
    void timeNotes()
    {
        QFETCH(qint64, ageSecs);
        QFETCH(bool, limited);
        QFETCH(bool, refreshing);
        QFETCH(QStringList, notes);
        QFETCH(QString, toolTipTail);
        CatalogueStatus status;
        status.synced({}, now.addSecs(-ageSecs));
        if (limited)
            status.failed(SyncFailure::rateLimited(403, std::chrono::seconds(120)), now);
        status.setRefreshing(refreshing);
        QStringList texts;
        for (const CatalogueStatus::Note &note : status.notes(now))
            texts << note.text;
        QCOMPARE(texts, notes);
        QCOMPARE(status.toolTip(u"40 repos · 2 orgs"_s, now), u"Velkarin — 40 repos · 2 orgs"_s + toolTipTail);
        QCOMPARE(status.limitedUntil(), limited ? now.addSecs(120) : QDateTime());
    }

    void unusedProxySettingsAreSaid_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("none") << QStringList{} << QStringList{};
        QTest::newRow("http proxy, used") << QStringList{u"https_proxy=http://u:secret@proxy:3128"_s} << QStringList{};
        QTest::newRow("https:// proxy URL")
            << QStringList{u"HTTPS_PROXY=https://u:secret@proxy:3128"_s}
            << QStringList{u"Velkarin: the proxy in HTTPS_PROXY is an https:// URL, which is not used; give it as http://HOST:PORT"_s};
        QTest::newRow("all_proxy alone")
            << QStringList{u"all_proxy=socks5://u:secret@proxy:1080"_s}
            << QStringList{u"Velkarin: all_proxy is not used; set https_proxy to the proxy for GitHub"_s};
        QTest::newRow("all_proxy beside https_proxy")
            << QStringList{u"all_proxy=socks5://proxy:1080"_s, u"https_proxy=http://proxy:3128"_s} << QStringList{};
    }
    void unusedProxySettingsAreSaid()
    {
        QFETCH(QStringList, environment);
        QFETCH(QStringList, lines);
        QProcessEnvironment env;
        for (const QString &entry : environment)
            env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        const QStringList said = ProxySettings::unused(env);
        QCOMPARE(said, lines);
        for (const QString &line : said)
            QVERIFY(!line.contains(u"secret"_s));
    }

    // One note per refusing organisation: who, the one step, and where to take it.
    void refusalNotes_data()
    {
        QTest::addColumn<OrgRefusal>("refusal");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("linkText");
        using K = OrgRefusal::Kind;
        const QUrl tokens(u"https://github.example/settings/personal-access-tokens"_s);
        QTest::newRow("classic tokens forbidden")
            << OrgRefusal{K::ClassicForbidden, u"acme"_s, {}, QUrl(tokens.toString() + u"/new"_s)}
            << u"acme refuses classic tokens: use a fine-grained token"_s << u"Create a fine-grained token…"_s;
        QTest::newRow("approval pending") << OrgRefusal{K::PendingApproval, u"acme"_s, {}, tokens}
                                          << u"acme has not approved this token yet: its owners must approve it"_s
                                          << u"See your tokens…"_s;
        QTest::newRow("a permission missing, organisation unnamed")
            << OrgRefusal{K::MissingPermission, {}, u"Metadata: read"_s, tokens}
            << u"GitHub refused this token a page: give it Metadata: read"_s << u"Edit the token…"_s;
        QTest::newRow("a permission missing, organisation named")
            << OrgRefusal{K::MissingPermission, u"acme"_s, u"Metadata: read"_s, tokens}
            << u"acme refused this token a page: give it Metadata: read"_s << u"Edit the token…"_s;
        QTest::newRow("single sign-on")
            << OrgRefusal{K::SingleSignOn, u"acme"_s, {}, QUrl(u"https://github.example/orgs/acme/sso"_s)}
            << u"acme requires single sign-on: authorise this token for it"_s << u"Authorise the token…"_s;
        QTest::newRow("a login on one line, whatever the server sent")
            << OrgRefusal{K::ClassicForbidden, u"ac\nme"_s, {}, tokens}
            << u"ac me refuses classic tokens: use a fine-grained token"_s << u"Create a fine-grained token…"_s;
    }
    void refusalNotes()
    {
        QFETCH(OrgRefusal, refusal);
        QFETCH(QString, text);
        QFETCH(QString, linkText);
        CatalogueStatus status;
        SyncGaps gaps;
        gaps.refusals = {refusal, OrgRefusal{OrgRefusal::Kind::SingleSignOn, u"zeta"_s, {}, QUrl()}};
        status.synced(gaps, now);
        const QList<CatalogueStatus::Note> notes = status.notes(now);
        QCOMPARE(notes.size(), 2);
        QCOMPARE(notes[0].kind, CatalogueStatus::Note::Kind::Refusal);
        QCOMPARE(notes[0].text, text);
        QCOMPARE(notes[0].link, refusal.fix);
        QCOMPARE(notes[0].linkText, linkText);
        QVERIFY(!notes[0].opensAccounts);
        QVERIFY(notes[1].text.startsWith(u"zeta "_s));
        QVERIFY(status.toolTip(u"3 repos · 0 orgs"_s, now).contains(u'\n' + text));
        // A refresh without the refusal takes its note away.
        status.synced(SyncGaps{}, now);
        QVERIFY(status.notes(now).isEmpty());
    }

    // From a week before its expiry the token's owner is told to replace it.
    void expiryNote_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<qint64>("secsToExpiry");
        QTest::addColumn<QString>("text"); // empty: no note
        const QDateTime expiry = now.addSecs(3 * 86400);
        const QString date = QLocale(QLocale::English).toString(expiry.toLocalTime().date(), u"d MMMM yyyy"_s);
        QTest::newRow("8 days ahead: nothing yet") << u"mona"_s << qint64(8 * 86400) << QString();
        QTest::newRow("exactly 7 days ahead")
            << u"mona"_s << qint64(7 * 86400)
            << u"The token for mona expires on "_s
                + QLocale(QLocale::English).toString(now.addDays(7).toLocalTime().date(), u"d MMMM yyyy"_s);
        QTest::newRow("3 days ahead") << u"mona"_s << qint64(3 * 86400) << u"The token for mona expires on "_s + date;
        QTest::newRow("no login known") << QString() << qint64(3 * 86400) << u"The token expires on "_s + date;
        QTest::newRow("past")
            << u"mona"_s << qint64(-60)
            << u"The token for mona expired on "_s
                + QLocale(QLocale::English).toString(now.addSecs(-60).toLocalTime().date(), u"d MMMM yyyy"_s);
    }
    void expiryNote()
    {
        QFETCH(QString, login);
        QFETCH(qint64, secsToExpiry);
        QFETCH(QString, text);
        CatalogueStatus status;
        status.synced({}, now);
        status.setIdentity(TokenIdentity{login, TokenKind::FineGrained, now.addSecs(secsToExpiry)});
        const QList<CatalogueStatus::Note> notes = status.notes(now);
        QCOMPARE(notes.size(), text.isEmpty() ? 0 : 1);
        if (text.isEmpty())
            return;
        QCOMPARE(notes[0].kind, CatalogueStatus::Note::Kind::Expiry);
        QCOMPARE(notes[0].text, text);
        QCOMPARE(notes[0].linkText, u"Replace…"_s);
        QVERIFY(notes[0].opensAccounts);
        QVERIFY(notes[0].link.isEmpty());
    }

    // A 401 past the expiry brings the expiry note too, with its way out,
    // even before any sync said when the token expires.
    void expiredFailureOffersTheReplacement()
    {
        CatalogueStatus status;
        status.synced({}, now.addSecs(-600));
        const QDateTime expired = now.addSecs(-3600);
        status.failed(SyncFailure::from(std::make_exception_ptr(GHError::expired(expired))), now);
        const QList<CatalogueStatus::Note> notes = status.notes(now);
        QCOMPARE(notes.size(), 2);
        QCOMPARE(notes[0].text, u"Token expired — catalogue from 10 min ago"_s);
        QCOMPARE(notes[1].kind, CatalogueStatus::Note::Kind::Expiry);
        QVERIFY(notes[1].opensAccounts);
    }

    void manyOrganisationsAreCounted()
    {
        SyncGaps gaps;
        for (int id = 1; id <= 9; ++id)
            gaps.ssoHidden.append({id, u"org%1"_s.arg(id)});
        CatalogueStatus status;
        status.synced(gaps, now);
        QCOMPARE(status.notes(now).at(0).text,
                 u"9 organisations hide their repositories until this token is authorised for single sign-on: "
                 "org1, org2, org3, org4, org5 and 4 more"_s);
    }

    // Each note lasts until a refresh no longer has its condition.
    void notesClearOnTheirOwnTerms()
    {
        CatalogueStatus status;
        QVERIFY(status.notes(now).isEmpty());
        status.failed(SyncFailure(SyncFailure::Kind::Offline), now);
        QCOMPARE(status.notes(now).at(0).text, u"Offline — no catalogue yet"_s);

        status.synced(SyncGaps{{{1, u"acme"_s}}, false, true}, now.addSecs(-60));
        QCOMPARE(status.notes(now).size(), 2); // the failure is gone, the gaps are new
        status.failed(SyncFailure(SyncFailure::Kind::TimedOut), now);
        // A failed refresh knows nothing new about the gaps: they stay.
        QCOMPARE(status.notes(now).size(), 3);
        QCOMPARE(status.notes(now).at(0).text, u"GitHub timed out — catalogue from 1 min ago"_s);

        status.synced(SyncGaps{}, now);
        QVERIFY(status.notes(now).isEmpty());
        status.failed(SyncFailure(SyncFailure::Kind::KeyringLocked), now);
        status.reset();
        QVERIFY(status.notes(now).isEmpty());
        QVERIFY(!status.catalogueTime());
    }
};

QTEST_APPLESS_MAIN(TestCatalogueStatus)
#include "tst_cataloguestatus.moc"
