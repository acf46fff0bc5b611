#include "github/CatalogueStatus.h"

#include "core/LauncherQuery.h"
#include "core/RelTime.h"
#include "github/GitHubClient.h"
#include "github/WireJson.h"

#include <QCoreApplication>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace velkarin {

namespace {

QString tr(const char *text, int n = -1)
{
    return QCoreApplication::translate("CatalogueStatus", text, nullptr, n);
}

} // namespace

void CatalogueStatus::synced(SyncGaps gaps, const QDateTime &at)
{
    m_gaps = std::move(gaps);
    m_failure.reset();
    m_catalogueTime = at;
}

void CatalogueStatus::failed(SyncFailure failure, const QDateTime &at)
{
    m_failure = std::move(failure);
    m_failedAt = at;
}

void CatalogueStatus::reset()
{
    *this = CatalogueStatus();
}

QDateTime CatalogueStatus::limitedUntil() const
{
    if (!m_failure || m_failure->kind() != SyncFailure::Kind::RateLimited)
        return {};
    return m_failedAt.addSecs(m_failure->wait().count());
}

QString CatalogueStatus::staleNote(const QDateTime &now) const
{
    if (m_failure || !m_catalogueTime || m_catalogueTime->secsTo(now) < staleAfterSecs)
        return {};
    const QString note = tr("Catalogue from %1").arg(RelTime::ago(*m_catalogueTime, now));
    return m_refreshing ? note + u" — "_s + tr("refreshing") : note;
}

QString CatalogueStatus::limitNote(const QDateTime &now) const
{
    const QDateTime until = limitedUntil();
    if (!until.isValid() || until <= now)
        return {};
    return m_failure->headline() + u" — "_s + tr("next refresh at %1").arg(until.toLocalTime().toString(u"HH:mm"_s));
}

QString CatalogueStatus::failureNote(const QDateTime &now) const
{
    if (const QString limit = limitNote(now); !limit.isEmpty())
        return limit;
    const QString age = m_catalogueTime ? tr("catalogue from %1").arg(RelTime::ago(*m_catalogueTime, now))
                                        : tr("no catalogue yet");
    return m_failure->headline() + u" — "_s + age;
}

QString CatalogueStatus::ssoNote() const
{
    if (m_gaps.ssoHidden.isEmpty())
        return tr("Some organisations hide their repositories until this token is authorised for single sign-on");
    const int count = int(m_gaps.ssoHidden.size());
    QStringList named;
    for (const HiddenOrg &org : m_gaps.ssoHidden) {
        // A login is the server's text: one line, whatever it holds.
        const QString login = LauncherQuery::oneLine(org.login, WireJson::maxLoginLength).simplified();
        if (!login.isEmpty() && named.size() < maxNamedOrgs)
            named << login;
    }
    QString text = count == 1
        ? tr("1 organisation hides its repositories until this token is authorised for single sign-on")
        : tr("%1 organisations hide their repositories until this token is authorised for single sign-on").arg(count);
    if (named.isEmpty())
        return text;
    text += u": "_s + named.join(u", "_s);
    if (named.size() < count)
        text += tr(" and %n more", int(count - named.size()));
    return text;
}

QList<CatalogueStatus::Note> CatalogueStatus::notes(const QDateTime &now) const
{
    QList<Note> notes;
    if (m_failure)
        notes.append({Note::Kind::Failure, failureNote(now)});
    else if (const QString stale = staleNote(now); !stale.isEmpty())
        notes.append({Note::Kind::Stale, stale});
    if (m_gaps.ssoPartial())
        notes.append({Note::Kind::SingleSignOn, ssoNote()});
    if (m_gaps.capped) {
        const int cap = GitHubClient::maxRepoPages * GitHubClient::pageSize;
        notes.append({Note::Kind::Cap, tr("Catalogue capped: showing the %1 most recently pushed repositories")
                                           .arg(QLocale(QLocale::English).toString(cap))});
    }
    return notes;
}

QString CatalogueStatus::toolTip(const QString &statusLine, const QDateTime &now) const
{
    QString tip = u"Velkarin — "_s + statusLine;
    if (const QString limit = limitNote(now); !limit.isEmpty())
        tip += u" — "_s + limit;
    else if (m_failure)
        tip += u" — "_s + tr("last refresh failed %1: %2").arg(RelTime::ago(m_failedAt, now), m_failure->reason());
    if (m_refreshing && staleNote(now).isEmpty())
        tip += u'\n' + tr("Refreshing…");
    for (const Note &note : notes(now)) {
        if (note.kind != Note::Kind::Failure)
            tip += u'\n' + note.text;
    }
    return tip;
}

} // namespace velkarin
