#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace velkarin {

class LauncherService;

// KRunner's D-Bus records: an action (sss) and a match (sssida{sv}).
struct KRunnerAction {
    QString id;
    QString text;
    QString iconName;
};
struct KRunnerMatch {
    QString id;
    QString text;
    QString iconName;
    int type = 0; // KRunner's match type: 100 exact, 30 possible
    double relevance = 0; // 0 to 1
    QVariantMap properties;
};

// KRunner's D-Bus runner interface (Alt+Space on KDE Plasma). Match ids are
// item URLs. KRunner opens a query session with the first Match, calls Match
// again on every keystroke and ends the session with Teardown.
class KRunnerAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.krunner1")

public:
    static constexpr int exactMatch = 100;
    static constexpr int possibleMatch = 30;
    static constexpr qsizetype maxMatches = 20;
    // How much each match's relevance lies below the one before at least.
    static constexpr double relevanceStep = 0.001;

    explicit KRunnerAdaptor(LauncherService *service);

public Q_SLOTS:
    QList<KRunnerAction> Actions();
    QList<KRunnerMatch> Match(const QString &query);
    void Run(const QString &matchId, const QString &actionId);
    // Ends a query session: the next one asks afresh what it offers.
    void Teardown();

private:
    // Whether "Copy the URL" is offered, asked once per session: on Wayland each
    // answer is a round trip to the bus, and KRunner asks on every keystroke.
    bool canCopy();

    LauncherService *m_service;
    std::optional<bool> m_canCopy;
};

QDBusArgument &operator<<(QDBusArgument &argument, const KRunnerAction &action);
const QDBusArgument &operator>>(const QDBusArgument &argument, KRunnerAction &action);
QDBusArgument &operator<<(QDBusArgument &argument, const KRunnerMatch &match);
const QDBusArgument &operator>>(const QDBusArgument &argument, KRunnerMatch &match);

} // namespace velkarin

Q_DECLARE_METATYPE(velkarin::KRunnerAction)
Q_DECLARE_METATYPE(velkarin::KRunnerMatch)
