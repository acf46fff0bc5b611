#pragma once

#include "core/Item.h"
#include "github/ConditionalPages.h"
#include "github/GitHubEndpoints.h"
#include "github/SecretBytes.h"
#include "github/SyncResult.h"
#include "github/SyncTarget.h"
#include "github/TokenIdentity.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>

#include <chrono>
#include <functional>

namespace velkarin {

// A request fails when no byte arrives for `idle`, or when it has not
// finished after `page` however steadily it arrives: a slow link still
// delivers, a dead one is noticed. No conversion from a single duration:
// each limit is named where it is set, e.g. {.idle = 10s}.
struct SyncTimeouts {
    std::chrono::milliseconds idle{std::chrono::seconds(30)};
    std::chrono::milliseconds page{std::chrono::minutes(10)};
};

// Builds the catalogue from one GitHub account: the organisations (one page),
// then the repository pages one after another, then, when the target wants
// them, the pages of the repositories it starred, then whose token it is (GET
// /user, never conditional, only while the login is unknown), then
// Cache::save of the complete list (and of the starred ones, to their own
// file). Each page is asked for with the ETag it had when the saved
// catalogue was fetched; a page GitHub says is unchanged (304) gives what it
// gave then (ConditionalPages), so the result is the same as a full download's.
//
// sync() either returns the whole catalogue or throws, and then nothing is
// returned or stored. It throws
//   GHError        what the client detects itself (no token, 401, a rate
//                  limit, other status, no usable URL / not an HTTP answer),
//   TransportError the transfer failed, including the time-outs and an answer
//                  larger than maxBodyBytes, also once inflated (code
//                  UnknownContentError),
//   DecodeError    a body that is not the expected records.
// A page that fails in a way that passes (a 5xx, a dropped connection) is
// asked for once more before the sync fails. A page an organisation refuses
// the token (OrgRefusal) gives no items and a note; the sync goes on. A 401
// for a token past its expiry date throws GHError::expired.
// Every sync starts from nothing; overlapping syncs share only the connection
// pool. The client must outlive the syncs it runs. GUI thread (or any one thread).
class GitHubClient : public QObject
{
    Q_OBJECT
public:
    using Timeouts = SyncTimeouts;
    // Before a failed page is asked for again.
    static constexpr std::chrono::milliseconds retryPause{2000};
    static constexpr int pageSize = 100;
    static constexpr int maxRepoPages = 25;
    // A full page of 100 repositories is under 1 MB; anything near this is not
    // GitHub, and reading it whole would let a server exhaust our memory.
    static constexpr qint64 maxBodyBytes = 16 * 1024 * 1024;
    // The version of how items are built from the pages (orgPage, repoPage):
    // bump it when that changes, so that pages saved the old way are fetched
    // again in full instead of coming back unchanged as old items.
    // 2: repositories carry their archived and fork marks.
    static constexpr int itemDerivation = 2;

    explicit GitHubClient(GitHubEndpoints endpoints, Timeouts timeouts = {}, QObject *parent = nullptr);

    // `stillWanted`, when given, is asked before each page and once the
    // catalogue is complete: when it says no (the caller's token changed
    // meanwhile, say), the sync sends nothing more and throws
    // GHError::abandoned(), and the cache is not written. The catalogue comes
    // with what GitHub said it left out (single sign-on) and whether the page
    // cap was reached.
    QCoro::Task<SyncResult> sync(std::function<bool()> stillWanted = {});
    // The same for one account: its token from target.keyringSlot, its
    // catalogue and ETags in target's files, and its starred repositories
    // (SyncResult::starred) when the target wants them.
    QCoro::Task<SyncResult> sync(SyncTarget target, std::function<bool()> stillWanted = {});

    // Whose `token` is (not yet stored: a pasted token is checked before it
    // is kept), from GET /user. Throws as sync() does.
    QCoro::Task<TokenIdentity> identify(SecretBytes token);

    const GitHubEndpoints &endpoints() const { return m_endpoints; }

    // "/user/repos?per_page=100&page=<page>&affiliation=...&sort=pushed&direction=desc"
    static QString repoPagePath(int page);
    // "/user/starred?per_page=100&page=<page>&sort=created&direction=asc"
    static QString starredPagePath(int page);

private:
    struct Answer {
        // 304 to a conditional request: the page is the one whose ETag was sent.
        bool notModified = false;
        // The page's ETag, when GitHub sent one we may send back.
        QByteArray etag;
        QByteArray body;
        // The organisations named by an X-GitHub-SSO "partial-results" header, if it came.
        std::optional<QList<qint64>> ssoPartial;
        // A 403 that is an organisation's refusal: the page gives nothing.
        std::optional<OrgRefusal> refusal;
        // GitHub listed the token's OAuth scopes (only classic tokens have them).
        bool oauthScopes = false;
        std::optional<QDateTime> expiresAt;
    };
    // The "Bearer …" header for `token`; throws for a token no header can carry.
    static SecretBytes authorizationFor(const QByteArray &token);
    // The token's identity from GET /user's answer; `prefixKind` is what its prefix says.
    static TokenIdentity identityFrom(const Answer &answer, TokenKind prefixKind);
    // What one list's pages gave, in order.
    struct Listing {
        Items items;
        // The repositories' owners that are organisations, in order without repeats.
        QStringList orgOwners;
        // The last page asked for came back full at the page cap.
        bool capped = false;
    };
    // A page's items and notes from its 200 answer.
    static ConditionalPages::Content orgPage(const Answer &answer, const QString &webBase);
    static ConditionalPages::Content repoPage(const Answer &answer);
    // The same items marked Starred, without organisation owners.
    static ConditionalPages::Content starredPage(const Answer &answer);
    // The pages pathOf(1), pathOf(2), ... one after another, until one comes
    // back short or the page cap; each built by `build`, or from `pages` on a
    // 304. A refused page gives nothing and a note in result.gaps; single
    // sign-on notes go to `ssoIds` and result.gaps. All references must
    // outlive the returned task (the caller awaits it at once).
    QCoro::Task<Listing> listPages(QString (*pathOf)(int), ConditionalPages::Content (*build)(const Answer &),
                                   ConditionalPages &pages, const SecretBytes &authorization, SyncResult &result,
                                   QList<qint64> &ssoIds, const std::function<bool()> &stillWanted);
    // Organisation rows for the owners of repository pages that are organisations.
    static Items ownerOrgs(const QStringList &logins, const QString &webBase);
    // A 2xx answer to GET apiBase + path.
    // `authorization` must outlive the returned task (the caller awaits it at once).
    // With `etag`, asks only for a page that changed since (If-None-Match).
    QCoro::Task<Answer> get(QString path, const SecretBytes &authorization, QByteArray etag, SyncTraffic &traffic);
    // get(), once more after a failure that passes.
    QCoro::Task<Answer> getPage(QString path, const SecretBytes &authorization, QByteArray etag,
                                SyncTraffic &traffic);
    // The GET request for one API URL, with the token and GitHub's headers.
    static QNetworkRequest apiRequest(const QUrl &url, const SecretBytes &authorization, const QByteArray &etag);
    // A finished reply's HTTP status; throws for a transport failure or a reply without one.
    static int httpStatus(const QNetworkReply &reply);
    // The answer for a final (not redirected) status; throws for 401, rate limits and other non-2xx
    // except an organisation's refusal (fix links on `webBase`).
    // A 304 is an answer only to a conditional request.
    static Answer answer(const QNetworkReply &reply, int code, QByteArray body, bool conditional,
                         const QString &webBase);

    GitHubEndpoints m_endpoints;
    Timeouts m_timeouts;
    QNetworkAccessManager m_network;
};

} // namespace velkarin
