#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QCoroTask>

class QNetworkAccessManager;

namespace velkarin {

// Stands in for a self-update framework: asks a release feed in GitHub's
// latest-release form ({"tag_name": "v1.2.0", "html_url": "https://…"})
// whether a newer version exists. Only on the user's request.
namespace UpdateCheck {

struct Outcome
{
    enum class State {
        Disabled,  // this build has no feed
        UpToDate,  // `version` is the feed's latest, not newer than ours
        Available, // `version` is newer; `page` is where to get it
        Failed,    // `reason`: one sentence for the user
    };
    State state = State::Failed;
    QString version;
    QUrl page;
    QString reason;

    static Outcome disabled() { return {State::Disabled, {}, {}, {}}; }
    static Outcome upToDate(QString latest) { return {State::UpToDate, std::move(latest), {}, {}}; }
    static Outcome available(QString version, QUrl page)
    {
        return {State::Available, std::move(version), std::move(page), {}};
    }
    static Outcome failed(QString reason) { return {State::Failed, {}, {}, std::move(reason)}; }
};

// "v1.10.0" > "1.9.2"; missing parts count as 0; non-numeric parts stop the comparison.
int compareVersions(QStringView a, QStringView b);

// The outcome for one feed document.
[[nodiscard]] Outcome interpret(const QByteArray &feed, const QString &currentVersion);

// Fetches the feed (empty URL: Disabled) with a bounded wait.
[[nodiscard]] QCoro::Task<Outcome> run(QNetworkAccessManager &network, QUrl feed, QString currentVersion,
                         int timeoutMs = 15000);

} // namespace UpdateCheck
} // namespace velkarin
