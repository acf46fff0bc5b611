/*
 * Fetches a release feed and turns it into one Outcome. run checks the address, downloads under a
 * time and size limit and passes the body to interpret, which checks the tag before comparing
 * versions and the page before offering it. A check that fails ends the work there, with a reason
 * to show the user.
 */
#include "app/UpdateCheck.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "BuildConfig.h"
#include "github/BoundedReader.h"
#include "github/GitHubClient.h"
#include "github/GitHubEndpoints.h"

#include <QRegularExpression>

#include <memory>

namespace velkarin::UpdateCheck {

namespace {

// The coroutine may resume from one of the reply's own signals, where Qt does not allow a direct
// delete.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

// The result points into the caller's characters, which must outlive it.
QStringView withoutPrefix(QStringView v)
{
    return v.startsWith(u'v') || v.startsWith(u'V') ? v.sliced(1) : v;
}

} // namespace

int compareVersions(QStringView a, QStringView b)
{
    const auto pa = withoutPrefix(a).split(u'.');
    const auto pb = withoutPrefix(b).split(u'.');
    for (qsizetype i = 0; i < qMax(pa.size(), pb.size()); ++i) {
        bool okA = true, okB = true;
        const qlonglong x = i < pa.size() ? pa[i].toLongLong(&okA) : 0;
        const qlonglong y = i < pb.size() ? pb[i].toLongLong(&okB) : 0;
        // Parts already compared still decide: "2.0-rc" against "1.2" gives 1 at the first part,
        // while "1.3-rc" against "1.2" stops at "3-rc" and counts as equal.
        if (!okA || !okB)
            break;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// Nine digits a part at most keeps each number well inside qlonglong.
bool isVersionShaped(const QString &tag)
{
    // "v1.2.3" or "1.2": what we show and compare, and nothing a label could render.
    static const QRegularExpression shape(QStringLiteral("^[vV]?[0-9]{1,9}(\\.[0-9]{1,9}){0,5}$"));
    return shape.match(tag).hasMatch();
}

Outcome interpret(const QByteArray &feed, const QString &currentVersion)
{
    // Anything but a JSON object becomes an empty one here, so its tag is empty and fails the
    // shape check.
    const QJsonObject release = QJsonDocument::fromJson(feed).object();
    const QString tag = release.value(QLatin1StringView("tag_name")).toString();
    if (!isVersionShaped(tag))
        return Outcome::failed(QObject::tr("The release feed did not name a version."));
    // Covers a feed older than this build too. The page is not looked at yet, so it cannot turn
    // this answer into a failure.
    if (compareVersions(tag, currentVersion) <= 0)
        return Outcome::upToDate(withoutPrefix(tag).toString());
    const QUrl page(release.value(QLatin1StringView("html_url")).toString(), QUrl::StrictMode);
    // Only a secure web page is offered for opening.
    if (!page.isValid() || page.scheme() != u"https" || page.host().isEmpty() || !page.userInfo().isEmpty())
        return Outcome::failed(QObject::tr("The release feed gave no usable download page."));
    return Outcome::available(withoutPrefix(tag).toString(), page);
}

// `network` is held by reference across the wait and must outlive the task; the feed and version
// are copies.
QCoro::Task<Outcome> run(QNetworkAccessManager &network, QUrl feed, QString currentVersion, int timeoutMs)
{
    if (feed.isEmpty())
        co_return Outcome::disabled();
    // The same rule as for GitHub itself: https (http only on loopback), no user info.
    if (!GitHubEndpoints::isAcceptableBase(feed.toString()))
        co_return Outcome::failed(QObject::tr("The release feed's address is not a secure web address."));
    QNetworkRequest request(feed);
    request.setRawHeader("Accept", "application/vnd.github+json");
    request.setRawHeader("User-Agent", QByteArray("Velkarin/") + build::version);
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(network.get(request));
    // Bounded like GitHub's answers: in size, and in time as a whole (a feed
    // that drips a byte now and then never ends on its own).
    BoundedReader reader(reply.get(), GitHubClient::maxBodyBytes);
    if (!co_await qCoro(reply.get()).waitForFinished(std::chrono::milliseconds(timeoutMs))) {
        reply->abort();
        co_return Outcome::failed(QObject::tr("The release feed did not answer in time."));
    }
    reader.drain();
    // Tested before the network error, so an oversized answer gets its own message even when the
    // reply also ended in an error.
    if (reader.tooLarge())
        co_return Outcome::failed(QObject::tr("The release feed's answer is far too large."));
    if (reply->error() != QNetworkReply::NoError)
        co_return Outcome::failed(reply->errorString());
    co_return interpret(reader.takeBody(), currentVersion);
}

} // namespace velkarin::UpdateCheck
