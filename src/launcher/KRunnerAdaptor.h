#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QList>
#include <QString>
#include <QVariantMap>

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
// item URLs.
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

private:
    LauncherService *m_service;
};

QDBusArgument &operator<<(QDBusArgument &argument, const KRunnerAction &action);
const QDBusArgument &operator>>(const QDBusArgument &argument, KRunnerAction &action);
QDBusArgument &operator<<(QDBusArgument &argument, const KRunnerMatch &match);
const QDBusArgument &operator>>(const QDBusArgument &argument, KRunnerMatch &match);

} // namespace velkarin

Q_DECLARE_METATYPE(velkarin::KRunnerAction)
Q_DECLARE_METATYPE(velkarin::KRunnerMatch)
