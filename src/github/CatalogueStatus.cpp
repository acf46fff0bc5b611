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

QString CatalogueStatus::failureNote(const QDateTime &now) const
{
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
    if (m_failure)
        tip += u" — "_s + tr("last refresh failed %1: %2").arg(RelTime::ago(m_failedAt, now), m_failure->reason());
    for (const Note &note : notes(now)) {
        if (note.kind != Note::Kind::Failure)
            tip += u'\n' + note.text;
    }
    return tip;
}

} // namespace velkarin
