#include "launcher/KRunnerAdaptor.h"

#include "launcher/GnomeSearchProvider.h"
#include "launcher/LauncherService.h"

#include <QCoreApplication>
#include <QDBusMetaType>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velkarin {

namespace {

const QString openAction = u"open"_s;
const QString issuesAction = u"issues"_s;
const QString pullsAction = u"pulls"_s;
const QString copyAction = u"copy"_s;

} // namespace

KRunnerAdaptor::KRunnerAdaptor(LauncherService *service)
    : QDBusAbstractAdaptor(service), m_service(service)
{
    qDBusRegisterMetaType<KRunnerAction>();
    qDBusRegisterMetaType<QList<KRunnerAction>>();
    qDBusRegisterMetaType<KRunnerMatch>();
    qDBusRegisterMetaType<QList<KRunnerMatch>>();
}

QList<KRunnerAction> KRunnerAdaptor::Actions()
{
    QList<KRunnerAction> actions{
        {openAction, QCoreApplication::translate("KRunnerAdaptor", "Open"), u"internet-web-browser"_s},
        {issuesAction, QCoreApplication::translate("KRunnerAdaptor", "Issues"), u"dialog-messages"_s},
        {pullsAction, QCoreApplication::translate("KRunnerAdaptor", "Pull requests"), u"vcs-merge-request"_s},
    };
    // Offered only where a copy made while KRunner has the keyboard reaches the clipboard.
    if (canCopy())
        actions.append({copyAction, QCoreApplication::translate("KRunnerAdaptor", "Copy the URL"), u"edit-copy"_s});
    return actions;
}

QList<KRunnerMatch> KRunnerAdaptor::Match(const QString &query)
{
    QList<KRunnerMatch> matches;
    if (LauncherQuery::capped(query).trimmed().isEmpty())
        return matches;
    const bool copyOffered = canCopy();
    double previous = 2.0;
    for (const LauncherQuery::Match &ranked : m_service->rank(query)) {
        if (matches.size() == maxMatches)
            break;
        const Item &item = ranked.item;
        KRunnerMatch match;
        match.id = item.url();
        match.text = LauncherQuery::oneLine(item.title(), LauncherQuery::maxTitleLength);
        match.iconName = GnomeSearchProvider::iconName(item.kind() == Kind::Org);
        // Relevance follows the match tier (an exact title is 1.0, a prefix 0.8, …)
        // and falls strictly with the rank: KRunner orders equal relevance its own way.
        match.type = ranked.score >= 1000 ? exactMatch : possibleMatch;
        match.relevance = std::min(ranked.score / 1000.0, previous - relevanceStep);
        previous = match.relevance;
        // An organisation has no issues or pull requests of its own.
        QStringList actionIds{openAction};
        if (item.kind() == Kind::Repo)
            actionIds << issuesAction << pullsAction;
        if (copyOffered)
            actionIds << copyAction;
        match.properties = {
            {u"subtext"_s, LauncherQuery::oneLine(item.subtitle(), LauncherQuery::maxSubtitleLength)},
            {u"urls"_s, QStringList{item.url()}},
            {u"actions"_s, actionIds},
        };
        matches.append(match);
    }
    return matches;
}

void KRunnerAdaptor::Run(const QString &matchId, const QString &actionId)
{
    // KRunner sends an empty action for the match itself (Return).
    if (actionId.isEmpty() || actionId == openAction)
        m_service->openItem(matchId);
    else if (actionId == issuesAction)
        m_service->openItemPage(matchId, ItemLinks::Page::Issues);
    else if (actionId == pullsAction)
        m_service->openItemPage(matchId, ItemLinks::Page::PullRequests);
    else if (actionId == copyAction)
        m_service->copyUrl(matchId);
}

void KRunnerAdaptor::Teardown()
{
    // A clipboard service that came or went since counts from the next session.
    m_canCopy.reset();
}

bool KRunnerAdaptor::canCopy()
{
    if (!m_canCopy)
        m_canCopy = m_service->canCopy();
    return *m_canCopy;
}

QDBusArgument &operator<<(QDBusArgument &argument, const KRunnerAction &action)
{
    argument.beginStructure();
    argument << action.id << action.text << action.iconName;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, KRunnerAction &action)
{
    argument.beginStructure();
    argument >> action.id >> action.text >> action.iconName;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const KRunnerMatch &match)
{
    argument.beginStructure();
    argument << match.id << match.text << match.iconName << match.type << match.relevance << match.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, KRunnerMatch &match)
{
    argument.beginStructure();
    argument >> match.id >> match.text >> match.iconName >> match.type >> match.relevance >> match.properties;
    argument.endStructure();
    return argument;
}

} // namespace velkarin
