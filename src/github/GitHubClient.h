#pragma once

#include "core/Item.h"
#include "github/GitHubEndpoints.h"
#include "github/SecretBytes.h"
#include "github/SyncResult.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>

#include <chrono>
#include <functional>

namespace velkarin {

// Builds the catalogue from the user's GitHub account: the organisations (one
// page), then the repository pages one after another, then Cache::save of the
// complete list.
//
// sync() either returns the whole catalogue or throws, and then nothing is
// returned or stored. It throws
//   GHError        what the client detects itself (no token, 401, other status,
//                  no usable URL / not an HTTP answer),
//   TransportError the transfer failed, including the time-out and an answer
//                  larger than maxBodyBytes, also once inflated (code
//                  UnknownContentError),
//   DecodeError    a body that is not the expected records.
// Every sync starts from nothing; overlapping syncs share only the connection
// pool. The client must outlive the syncs it runs. GUI thread (or any one thread).
class GitHubClient : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultTimeout{60000};
    static constexpr int pageSize = 100;
    static constexpr int maxRepoPages = 25;
    // A full page of 100 repositories is under 1 MB; anything near this is not
    // GitHub, and reading it whole would let a server exhaust our memory.
    static constexpr qint64 maxBodyBytes = 16 * 1024 * 1024;

    // `timeout` bounds each request as a whole, from sending to the last byte.
    explicit GitHubClient(GitHubEndpoints endpoints, std::chrono::milliseconds timeout = defaultTimeout,
                          QObject *parent = nullptr);

    // `stillWanted`, when given, is asked once the catalogue is complete: the
    // cache is written only if it still says yes (the caller's token changed
    // meanwhile, say). The catalogue is returned either way, with what GitHub
    // said it left out (single sign-on) and whether the page cap was reached.
    QCoro::Task<SyncResult> sync(std::function<bool()> stillWanted = {});

    const GitHubEndpoints &endpoints() const { return m_endpoints; }

    // "/user/repos?per_page=100&page=<page>&affiliation=...&sort=pushed&direction=desc"
    static QString repoPagePath(int page);

private:
    struct Answer {
        QByteArray body;
        // The organisations named by an X-GitHub-SSO "partial-results" header, if it came.
        std::optional<QList<qint64>> ssoPartial;
    };
    // A 2xx answer to GET apiBase + path.
    // `authorization` must outlive the returned task (the caller awaits it at once).
    QCoro::Task<Answer> get(QString path, const SecretBytes &authorization);
    // The GET request for one API URL, with the token and GitHub's headers.
    static QNetworkRequest apiRequest(const QUrl &url, const SecretBytes &authorization);
    // A finished reply's HTTP status; throws for a transport failure or a reply without one.
    static int httpStatus(const QNetworkReply &reply);
    // The answer for a final (not redirected) status; throws for 401 and other non-2xx.
    static Answer answer(const QNetworkReply &reply, int code, QByteArray body);

    GitHubEndpoints m_endpoints;
    std::chrono::milliseconds m_timeout;
    QNetworkAccessManager m_network;
};

} // namespace velkarin
