#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QCoroTask>
#include <variant>

class QNetworkAccessManager;

namespace velkarin {

// Stands in for a self-update framework: asks a release feed in GitHub's
// latest-release form ({"tag_name": "v1.2.0", "html_url": "https://…"})
// whether a newer version exists. Only on the user's request.
namespace UpdateCheck {

struct Disabled {};
struct UpToDate {
    QString latest;
};
struct Available {
    QString version;
    QUrl page;
};
struct Failed {
    QString reason;
};
using Outcome = std::variant<Disabled, UpToDate, Available, Failed>;

// "v1.10.0" > "1.9.2"; missing parts count as 0; non-numeric parts stop the comparison.
int compareVersions(QStringView a, QStringView b);

// The outcome for one feed document.
Outcome interpret(const QByteArray &feed, const QString &currentVersion);

// Fetches the feed (empty URL: Disabled) with a bounded wait.
QCoro::Task<Outcome> run(QNetworkAccessManager &network, QUrl feed, QString currentVersion,
                         int timeoutMs = 15000);

} // namespace UpdateCheck
} // namespace velkarin
