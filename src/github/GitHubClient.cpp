#include "github/GitHubClient.h"

#include "BuildConfig.h"
#include "core/Cache.h"
#include "core/ItemUrl.h"
#include "github/BoundedReader.h"
#include "github/ConditionalPages.h"
#include "github/DecodeError.h"
#include "github/GHError.h"
#include "github/GHOrg.h"
#include "github/GHRepo.h"
#include "github/Keychain.h"
#include "github/PageValidators.h"
#include "github/RateLimit.h"
#include "github/SsoHeader.h"
#include "github/TransportError.h"
#include "github/WireJson.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace velkarin {

namespace {

struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

// Errors from below HTTP: no status line was read or the connection broke.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

bool isRedirect(int code)
{
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

// Scheme, host and port: the token may follow a redirect only within these.
bool isSameOrigin(const QUrl &a, const QUrl &b)
{
    return b.isValid() && a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(a.scheme() == "https"_L1 ? 443 : 80) == b.port(b.scheme() == "https"_L1 ? 443 : 80);
}

constexpr int maxRedirects = 5;

bool isProxyFailure(QNetworkReply::NetworkError error)
{
    return error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::ProxyTimeoutError;
}

// Through a proxy, the only connection we make is to the proxy: failing to
// make it is the proxy's failure, whatever Qt calls it.
bool isConnectionFailure(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::ConnectionRefusedError || error == QNetworkReply::HostNotFoundError
        || error == QNetworkReply::UnknownNetworkError || error == QNetworkReply::TemporaryNetworkFailureError
        || error == QNetworkReply::NetworkSessionFailedError;
}

// The proxy a request to `url` goes through, as "HOST:PORT"; its user and
// password are never part of it.
QString proxyFor(const QUrl &url)
{
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    for (const QNetworkProxy &proxy : proxies) {
        if (proxy.type() != QNetworkProxy::NoProxy && proxy.type() != QNetworkProxy::DefaultProxy)
            return proxy.hostName() + u':' + QString::number(proxy.port());
    }
    return {};
}

// A failure that is likely gone a moment later: the server's passing trouble
// or a connection dropped on the way.
bool passes(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const GHError &e) {
        return e.errorCase() == GHError::Case::Status && (e.httpStatus() == 500 || e.httpStatus() == 502
                                                          || e.httpStatus() == 503 || e.httpStatus() == 504);
    } catch (const TransportError &e) {
        return !e.timedOut() && e.code() == QNetworkReply::RemoteHostClosedError;
    } catch (...) {
        return false;
    }
}

void ensureWanted(const std::function<bool()> &stillWanted)
{
    if (stillWanted && !stillWanted())
        throw GHError::abandoned();
}

// Gathers a page's single sign-on note: whether some were left out, and
// which organisations, in order met without repeats.
void noteSso(SyncGaps &gaps, QList<qint64> &ssoIds, const std::optional<QList<qint64>> &partial)
{
    if (!partial)
        return;
    if (partial->isEmpty())
        gaps.ssoUnnamed = true;
    for (const qint64 id : *partial) {
        if (!ssoIds.contains(id) && ssoIds.size() < SsoHeader::maxIds)
            ssoIds.append(id);
    }
}

// A page as this answer gives it: built from its body, or as it was for a
// 304; nothing (and not kept) for a refusal, which is noted.
template <typename Answer, typename Build>
ConditionalPages::Content contentOf(ConditionalPages &pages, SyncGaps &gaps, const QString &path,
                                    const Answer &answer, Build build)
{
    if (answer.refusal) {
        if (!gaps.refusals.contains(*answer.refusal))
            gaps.refusals.append(*answer.refusal);
        return ConditionalPages::Content{};
    }
    return answer.notModified ? pages.unchanged(path, answer.etag, answer.ssoPartial)
                              : pages.fetched(path, answer.etag, build(answer));
}

Item::Marks marksOf(const GHRepo &repo)
{
    Item::Marks marks;
    marks.setFlag(Item::Mark::Archived, repo.archived);
    marks.setFlag(Item::Mark::Fork, repo.fork);
    return marks;
}

// The ETags are kept only with the catalogue they describe.
void saveWithValidators(const QString &cachePath, const QString &validatorsPath, const Items &items,
                        const ConditionalPages &pages, const PageValidators::Binding &binding)
{
    const bool saved = Cache::save(cachePath, items) == Cache::SaveOutcome::Saved;
    if (validatorsPath.isEmpty())
        return;
    if (saved)
        PageValidators::save(validatorsPath, pages.pages(), items, binding);
    else
        PageValidators::remove(validatorsPath);
}

} // namespace

GitHubClient::GitHubClient(GitHubEndpoints endpoints, Timeouts timeouts, QObject *parent)
    : QObject(parent), m_endpoints(std::move(endpoints)), m_timeouts(timeouts)
{
    // The catalogue must come fresh from GitHub every time.
    m_network.setCache(nullptr);
}

QString GitHubClient::repoPagePath(int page)
{
    return u"/user/repos?per_page=100&page="_s + QString::number(page)
        + u"&affiliation=owner,collaborator,organization_member&sort=pushed&direction=desc"_s;
}

QString GitHubClient::starredPagePath(int page)
{
    // Oldest star first: a new star lands on the last page, so the pages
    // before it keep their ETags (newest first would shift every page).
    return u"/user/starred?per_page=100&page="_s + QString::number(page) + u"&sort=created&direction=asc"_s;
}

QCoro::Task<SyncResult> GitHubClient::sync(std::function<bool()> stillWanted)
{
    co_return co_await sync(SyncTarget::legacy(), std::move(stillWanted));
}

SecretBytes GitHubClient::authorizationFor(const QByteArray &token)
{
    // A control character would end the header early and start one of the
    // token's choosing; no real token has one.
    if (std::any_of(token.begin(), token.end(), [](char c) { return uchar(c) < 0x20 || uchar(c) == 0x7f; }))
        throw GHError::unauthorized();
    return SecretBytes(QByteArray("Bearer ") + token);
}

TokenIdentity GitHubClient::identityFrom(const Answer &answer, TokenKind prefixKind)
{
    const QJsonDocument document = QJsonDocument::fromJson(answer.body);
    if (!document.isObject())
        throw DecodeError(DecodeError::Reason::TypeMismatch, -1, {});
    TokenIdentity identity;
    identity.login =
        WireJson::requiredString(document.object(), "login"_L1, -1, "login"_L1, WireJson::maxLoginLength);
    identity.kind = prefixKind != TokenKind::Unknown ? prefixKind
                                                     : TokenIdentity::kindOf(QByteArray(), answer.oauthScopes);
    identity.expiresAt = answer.expiresAt;
    return identity;
}

QCoro::Task<TokenIdentity> GitHubClient::identify(SecretBytes token)
{
    const SecretBytes authorization = authorizationFor(token.bytes());
    const TokenKind prefixKind = TokenIdentity::kindOf(token.bytes(), false);
    token.wipe();
    SyncTraffic traffic;
    const Answer user = co_await getPage(u"/user"_s, authorization, QByteArray(), traffic);
    if (user.refusal)
        throw GHError::status(403);
    co_return identityFrom(user, prefixKind);
}

QCoro::Task<SyncResult> GitHubClient::sync(SyncTarget target, std::function<bool()> stillWanted)
{
    // Asked on a worker thread: the keyring may hang, or show its unlock
    // prompt and wait for the user; the GUI must stay responsive meanwhile.
    // A named lambda: GCC 12 destroys a capturing lambda written inside the
    // co_await expression twice.
    const auto readToken = [slot = target.keyringSlot] {
        return std::make_shared<Keychain::Token>(Keychain::read(Keychain::Unlock::Ask, slot));
    };
    const std::shared_ptr<Keychain::Token> token = co_await QtConcurrent::run(readToken);
    switch (token->lookup) {
    case Keychain::Lookup::Found:
        break;
    case Keychain::Lookup::Absent:
        throw GHError::noToken();
    case Keychain::Lookup::Locked:
        throw GHError::keyringLocked();
    case Keychain::Lookup::Unreachable:
        throw GHError::keyringUnreachable();
    }
    // The one copy of the header for the whole sync; wiped with the token when the sync ends.
    const TokenKind prefixKind = TokenIdentity::kindOf(token->secret.bytes(), false);
    SecretBytes authorization = authorizationFor(token->secret.bytes());
    token->secret.wipe();

    SyncResult result;
    Items &items = result.items;
    SyncTraffic &traffic = result.traffic;
    const PageValidators::Binding binding{m_endpoints.apiBase(), m_endpoints.webBase(), itemDerivation};
    ConditionalPages pages = ConditionalPages::fromDisk(target.cachePath, target.validatorsPath, binding);
    std::optional<ConditionalPages> starredPages;
    if (target.wantsStarred())
        starredPages = ConditionalPages::fromDisk(target.starredCachePath, target.starredValidatorsPath, binding);
    QList<qint64> ssoIds;

    ensureWanted(stillWanted);
    const QString orgPath = u"/user/orgs?per_page=100"_s;
    const Answer orgAnswer = co_await getPage(orgPath, authorization, pages.validatorFor(orgPath), traffic);
    // Every answer says the token's kind (its scopes) and its expiry: the first one is enough.
    result.identity.login = target.knownLogin;
    result.identity.kind =
        prefixKind != TokenKind::Unknown ? prefixKind : TokenIdentity::kindOf(QByteArray(), orgAnswer.oauthScopes);
    result.identity.expiresAt = orgAnswer.expiresAt;
    const auto buildOrgs = [this](const Answer &answer) { return orgPage(answer, m_endpoints.webBase()); };
    const ConditionalPages::Content orgs = contentOf(pages, result.gaps, orgPath, orgAnswer, buildOrgs);
    noteSso(result.gaps, ssoIds, orgs.ssoPartial);
    items = orgs.items;
    const qsizetype pagesBeforeRepos = pages.pages().size();

    Listing repos = co_await listPages(&GitHubClient::repoPagePath, &GitHubClient::repoPage, pages, authorization,
                                       result, ssoIds, stillWanted);
    items.append(std::move(repos.items));
    result.gaps.capped = repos.capped;

    if (starredPages) {
        Listing starred = co_await listPages(&GitHubClient::starredPagePath, &GitHubClient::starredPage,
                                             *starredPages, authorization, result, ssoIds, stillWanted);
        result.starred = std::move(starred.items);
        result.gaps.starredCapped = starred.capped;
    }

    // A fine-grained token without organisation permissions lists none, yet
    // its repositories name the organisations they belong to.
    if (orgs.items.isEmpty() && result.identity.kind == TokenKind::FineGrained && !repos.orgOwners.isEmpty()) {
        const Items owners = ownerOrgs(repos.orgOwners, m_endpoints.webBase());
        items = owners + items;
        pages.derived(u"/user/repos#owners"_s, pagesBeforeRepos, owners.size());
    }

    // Single sign-on names organisations by id; the organisations page says
    // which login each id is.
    for (const qint64 id : std::as_const(ssoIds)) {
        const qsizetype at = orgs.orgIds.indexOf(id);
        result.gaps.ssoHidden.append(HiddenOrg{id, at < 0 ? QString() : orgs.items.at(at).title()});
    }
    if (!result.gaps.ssoHidden.isEmpty())
        result.gaps.ssoUnnamed = false;

    // Whose token it is, asked once, after the catalogue: a sync that fails
    // fails on its pages, as it always did, and this answer never fails one.
    if (target.knownLogin.isEmpty()) {
        ensureWanted(stillWanted);
        try {
            const Answer user = co_await getPage(u"/user"_s, authorization, QByteArray(), traffic);
            if (!user.refusal)
                result.identity.login = identityFrom(user, prefixKind).login;
        } catch (const GHError &e) {
            if (e.errorCase() == GHError::Case::Abandoned)
                throw;
        } catch (const std::exception &) {
            // The login stays unknown until the next sync.
        }
    }

    // A cache that cannot be written costs only the next launch's head start;
    // save() logs why. Nothing is awaited from the check to the last write.
    ensureWanted(stillWanted);
    saveWithValidators(target.cachePath, target.validatorsPath, items, pages, binding);
    // Never into the account's own catalogue: a version without stars reads
    // that file and would take them for the account's own repositories.
    if (starredPages)
        saveWithValidators(target.starredCachePath, target.starredValidatorsPath, *result.starred, *starredPages,
                           binding);
    co_return result;
}

QCoro::Task<GitHubClient::Listing> GitHubClient::listPages(QString (*pathOf)(int),
                                                          ConditionalPages::Content (*build)(const Answer &),
                                                          ConditionalPages &pages, const SecretBytes &authorization,
                                                          SyncResult &result, QList<qint64> &ssoIds,
                                                          const std::function<bool()> &stillWanted)
{
    Listing listing;
    bool lastRefused = false;
    for (int page = 1;; ++page) {
        ensureWanted(stillWanted);
        const QString path = pathOf(page);
        const Answer answer = co_await getPage(path, authorization, pages.validatorFor(path), result.traffic);
        ConditionalPages::Content content = contentOf(pages, result.gaps, path, answer, build);
        noteSso(result.gaps, ssoIds, content.ssoPartial);
        for (const QString &owner : std::as_const(content.orgOwners)) {
            if (!listing.orgOwners.contains(owner))
                listing.orgOwners.append(owner);
        }
        const qsizetype count = content.items.size();
        listing.items.append(std::move(content.items));
        // A refused page says nothing of how many follow: the next one is
        // asked for, unless it was refused too.
        if (answer.refusal) {
            if (lastRefused || page == maxRepoPages)
                break;
            lastRefused = true;
            continue;
        }
        lastRefused = false;
        if (count < pageSize)
            break;
        if (page == maxRepoPages) {
            listing.capped = true;
            break;
        }
    }
    co_return listing;
}

ConditionalPages::Content GitHubClient::orgPage(const Answer &answer, const QString &webBase)
{
    const QList<GHOrg> orgs = GHOrg::decodeArray(answer.body);
    ConditionalPages::Content content;
    content.items.reserve(orgs.size());
    content.orgIds.reserve(orgs.size());
    for (const GHOrg &org : orgs) {
        const QString page = ItemUrl::organisationPage(webBase, org.login);
        content.items.append(Item(page, Kind::Org, org.login, u"Organization"_s, page, false, std::nullopt));
        content.orgIds.append(org.id);
    }
    content.ssoPartial = answer.ssoPartial;
    return content;
}

ConditionalPages::Content GitHubClient::repoPage(const Answer &answer)
{
    const QList<GHRepo> repos = GHRepo::decodeArray(answer.body);
    ConditionalPages::Content content;
    content.items.reserve(repos.size());
    for (const GHRepo &repo : repos) {
        content.items.append(Item(repo.html_url, Kind::Repo, repo.name, repo.owner.login, repo.html_url,
                                  repo.private_, repo.pushed_at, marksOf(repo)));
        if (repo.owner.organisation && !content.orgOwners.contains(repo.owner.login))
            content.orgOwners.append(repo.owner.login);
    }
    content.ssoPartial = answer.ssoPartial;
    return content;
}

ConditionalPages::Content GitHubClient::starredPage(const Answer &answer)
{
    ConditionalPages::Content content = repoPage(answer);
    for (Item &item : content.items)
        item = item.withMarks(item.marks() | Item::Mark::Starred);
    // Mostly other people's: their owners are not the account's organisations.
    content.orgOwners.clear();
    return content;
}

Items GitHubClient::ownerOrgs(const QStringList &logins, const QString &webBase)
{
    Items orgs;
    orgs.reserve(logins.size());
    for (const QString &login : logins) {
        const QString page = ItemUrl::organisationPage(webBase, login);
        orgs.append(Item(page, Kind::Org, login, u"Organization"_s, page, false, std::nullopt));
    }
    return orgs;
}

QNetworkRequest GitHubClient::apiRequest(const QUrl &url, const SecretBytes &authorization, const QByteArray &etag)
{
    QNetworkRequest request(url);
    if (PageValidators::isSendable(etag))
        request.setRawHeader("If-None-Match", etag);
    // Shares the buffer, so wiping it wipes the request's copy too.
    request.setRawHeader("Authorization", authorization.bytes());
    request.setRawHeader("Accept", "application/vnd.github+json");
    request.setRawHeader("X-GitHub-Api-Version", "2022-11-28");
    // GitHub refuses requests without a User-Agent.
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray("Velkarin/") + build::version);
    // Redirects are followed by get(), where the origin is checked before the
    // token goes anywhere. (Qt's own SameOriginRedirectPolicy also resends
    // the first request now and then on a kept-alive connection.)
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // The body cap also bounds what a gzip body inflates to. Qt's own ratio
    // check is off: together with the read buffer limit it stalls the reply
    // until the time-out instead of failing it.
    request.setDecompressedSafetyCheckThreshold(-1);
    return request;
}

int GitHubClient::httpStatus(const QNetworkReply &reply)
{
    if (isProxyFailure(reply.error()))
        throw TransportError(reply.error(), reply.errorString()).withProxy(proxyFor(reply.url()));
    if (isConnectionFailure(reply.error())) {
        if (const QString proxy = proxyFor(reply.url()); !proxy.isEmpty())
            throw TransportError(reply.error(), reply.errorString()).withProxy(proxy);
    }
    if (isTransportFailure(reply.error()))
        throw TransportError(reply.error(), reply.errorString());
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        // A failure above the transport without an HTTP status, e.g. a garbled answer.
        if (reply.error() != QNetworkReply::NoError)
            throw TransportError(reply.error(), reply.errorString());
        throw GHError::network();
    }
    const int code = status.toInt();
    // Qt can fail a reply after a good status line (a body it could not
    // decode, say); what was read then is not the answer.
    if (code >= 200 && code <= 299 && reply.error() != QNetworkReply::NoError)
        throw TransportError(reply.error(), reply.errorString());
    return code;
}

GitHubClient::Answer GitHubClient::answer(const QNetworkReply &reply, int code, QByteArray body, bool conditional,
                                          const QString &webBase)
{
    const std::optional<QDateTime> expiresAt =
        TokenIdentity::expiryFrom(reply.rawHeader("github-authentication-token-expiration"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (code == 401) {
        // GitHub says "Bad credentials" either way; its own expiry date tells them apart.
        if (expiresAt && *expiresAt <= now)
            throw GHError::expired(*expiresAt);
        throw GHError::unauthorized();
    }
    if (const auto wait = RateLimit::wait(code, RateLimit::headersOf(reply), body, now))
        throw GHError::rateLimited(code, *wait);
    Answer answer;
    answer.oauthScopes = reply.hasRawHeader("X-OAuth-Scopes");
    answer.expiresAt = expiresAt;
    answer.refusal = OrgRefusal::from(code, body, reply.rawHeader("X-GitHub-SSO"),
                                      reply.rawHeader("X-Accepted-GitHub-Permissions"), webBase);
    if (answer.refusal)
        return answer;
    const bool notModified = conditional && code == 304;
    if (!notModified && (code < 200 || code > 299))
        throw GHError::status(code);
    answer.notModified = notModified;
    if (const QByteArray etag = reply.rawHeader("ETag"); PageValidators::isSendable(etag))
        answer.etag = etag;
    if (reply.hasRawHeader("X-GitHub-SSO"))
        answer.ssoPartial = SsoHeader::partialResults(reply.rawHeader("X-GitHub-SSO"));
    answer.body = std::move(body);
    return answer;
}

QCoro::Task<GitHubClient::Answer> GitHubClient::get(QString path, const SecretBytes &authorization, QByteArray etag,
                                                    SyncTraffic &traffic)
{
    // Both bases are checked before anything is sent: a refused base must
    // never see the token.
    if (!m_endpoints.isUsable())
        throw GHError::network();
    QUrl url(m_endpoints.apiBase() + path, QUrl::StrictMode);
    if (!url.isValid())
        throw GHError::network();

    // The page's bound covers redirects too; the idle limit restarts with every byte.
    QDeadlineTimer deadline(m_timeouts.page);
    for (int redirects = 0;; ++redirects) {
        const std::unique_ptr<QNetworkReply, DeleteLater> reply(m_network.get(apiRequest(url, authorization, etag)));
        ++traffic.requests;
        BoundedReader reader(reply.get(), maxBodyBytes);
        QElapsedTimer quiet;
        quiet.start();
        const QMetaObject::Connection progress[2] = {
            connect(reply.get(), &QNetworkReply::metaDataChanged, this, [&quiet] { quiet.restart(); }),
            connect(reply.get(), &QNetworkReply::downloadProgress, this, [&quiet] { quiet.restart(); }),
        };
        // Gone before the reply's deferred deletion, with the timer they touch.
        const auto disconnect = qScopeGuard([&progress] {
            for (const auto &connection : progress)
                QObject::disconnect(connection);
        });
        for (;;) {
            const qint64 wait = std::min<qint64>(m_timeouts.idle.count() - quiet.elapsed(), deadline.remainingTime());
            if (wait <= 0) {
                reply->abort();
                throw TransportError(QNetworkReply::TimeoutError, u"GitHub did not answer in time"_s, true);
            }
            if (co_await qCoro(reply.get()).waitForFinished(std::chrono::milliseconds(wait)))
                break;
        }
        reader.drain();
        if (reader.tooLarge())
            throw TransportError(QNetworkReply::UnknownContentError,
                                 u"GitHub's answer is larger than %1 MB; not read"_s.arg(maxBodyBytes >> 20));
        const int code = httpStatus(*reply);

        const QVariant location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
        if (isRedirect(code) && location.isValid()) {
            const QUrl next = url.resolved(location.toUrl());
            if (!isSameOrigin(url, next))
                throw TransportError(QNetworkReply::InsecureRedirectError,
                                     u"GitHub redirected to another origin; not followed"_s);
            if (redirects == maxRedirects)
                throw TransportError(QNetworkReply::TooManyRedirectsError, u"Too many redirects"_s);
            url = next;
            continue;
        }
        QByteArray body = reader.takeBody();
        traffic.bodyBytes += body.size();
        Answer result = answer(*reply, code, std::move(body), PageValidators::isSendable(etag), m_endpoints.webBase());
        if (result.notModified)
            ++traffic.notModified;
        co_return result;
    }
}

QCoro::Task<GitHubClient::Answer> GitHubClient::getPage(QString path, const SecretBytes &authorization,
                                                        QByteArray etag, SyncTraffic &traffic)
{
    for (int attempt = 1;; ++attempt) {
        std::exception_ptr failure;
        try {
            co_return co_await get(path, authorization, etag, traffic);
        } catch (...) {
            failure = std::current_exception();
        }
        if (attempt == 2 || !passes(failure))
            std::rethrow_exception(failure);
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(retryPause);
        co_await pause;
    }
}

} // namespace velkarin
