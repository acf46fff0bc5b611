#include "UpdateCheck.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "BuildConfig.h"

namespace velkarin::UpdateCheck {

namespace {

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
        if (!okA || !okB)
            break;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

Outcome interpret(const QByteArray &feed, const QString &currentVersion)
{
    const QJsonObject release = QJsonDocument::fromJson(feed).object();
    const QString tag = release.value(QLatin1StringView("tag_name")).toString();
    if (tag.isEmpty())
        return Failed{QObject::tr("The release feed did not name a version.")};
    if (compareVersions(tag, currentVersion) <= 0)
        return UpToDate{withoutPrefix(tag).toString()};
    const QUrl page(release.value(QLatin1StringView("html_url")).toString());
    // Only a web page is offered for opening.
    if (!page.isValid() || (page.scheme() != u"https" && page.scheme() != u"http"))
        return Failed{QObject::tr("The release feed gave no usable download page.")};
    return Available{withoutPrefix(tag).toString(), page};
}

QCoro::Task<Outcome> run(QNetworkAccessManager &network, QUrl feed, QString currentVersion, int timeoutMs)
{
    if (feed.isEmpty())
        co_return Disabled{};
    QNetworkRequest request(feed);
    request.setRawHeader("Accept", "application/vnd.github+json");
    request.setRawHeader("User-Agent", QByteArray("Velkarin/") + build::version);
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = co_await network.get(request);
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        co_return Failed{reply->errorString()};
    co_return interpret(reply->read(256 * 1024), currentVersion);
}

} // namespace velkarin::UpdateCheck
