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

// A login is the server's text: one line, whatever it holds.
QString shownLogin(const QString &login)
{
    return LauncherQuery::oneLine(login, WireJson::maxLoginLength).simplified();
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
    // GitHub's word on the expiry is newer than the last sync's.
    if (failure.expiredAt())
        m_identity.expiresAt = failure.expiredAt();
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
        const QString login = shownLogin(org.login);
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

std::optional<CatalogueStatus::Note> CatalogueStatus::expiryNote(const QDateTime &now) const
{
    if (!m_identity.expiresAt || now < m_identity.expiresAt->addDays(-expiryWarningDays))
        return std::nullopt;
    const QString login = shownLogin(m_identity.login);
    const QString date = TokenIdentity::dateText(*m_identity.expiresAt);
    QString text;
    if (now < *m_identity.expiresAt)
        text = login.isEmpty() ? tr("The token expires on %1").arg(date)
                               : tr("The token for %1 expires on %2").arg(login, date);
    else
        text = login.isEmpty() ? tr("The token expired on %1").arg(date)
                               : tr("The token for %1 expired on %2").arg(login, date);
    return Note{Note::Kind::Expiry, text, {}, tr("Replace…"), true};
}

CatalogueStatus::Note CatalogueStatus::refusalNote(const OrgRefusal &refusal)
{
    const QString org = shownLogin(refusal.org);
    QString text;
    QString step;
    switch (refusal.kind) {
    case OrgRefusal::Kind::ClassicForbidden:
        text = org.isEmpty() ? tr("An organisation refuses classic tokens: use a fine-grained token")
                             : tr("%1 refuses classic tokens: use a fine-grained token").arg(org);
        step = tr("Create a fine-grained token…");
        break;
    case OrgRefusal::Kind::PendingApproval:
        text = org.isEmpty() ? tr("An organisation has not approved this token yet: its owners must approve it")
                             : tr("%1 has not approved this token yet: its owners must approve it").arg(org);
        step = tr("See your tokens…");
        break;
    case OrgRefusal::Kind::MissingPermission: {
        const QString permission = refusal.permission.isEmpty() ? tr("the permission it asks for") : refusal.permission;
        text = org.isEmpty() ? tr("GitHub refused this token a page: give it %1").arg(permission)
                             : tr("%1 refused this token a page: give it %2").arg(org, permission);
        step = tr("Edit the token…");
        break;
    }
    case OrgRefusal::Kind::SingleSignOn:
        text = org.isEmpty() ? tr("An organisation requires single sign-on: authorise this token for it")
                             : tr("%1 requires single sign-on: authorise this token for it").arg(org);
        step = tr("Authorise the token…");
        break;
    }
    return Note{Note::Kind::Refusal, text, refusal.fix, step, false};
}

QList<CatalogueStatus::Note> CatalogueStatus::notes(const QDateTime &now) const
{
    QList<Note> notes;
    if (m_failure)
        notes.append({Note::Kind::Failure, failureNote(now)});
    else if (const QString stale = staleNote(now); !stale.isEmpty())
        notes.append({Note::Kind::Stale, stale});
    if (const std::optional<Note> expiry = expiryNote(now))
        notes.append(*expiry);
    if (m_gaps.ssoPartial())
        notes.append({Note::Kind::SingleSignOn, ssoNote()});
    for (const OrgRefusal &refusal : m_gaps.refusals)
        notes.append(refusalNote(refusal));
    if (m_gaps.capped) {
        const int cap = GitHubClient::maxRepoPages * GitHubClient::pageSize;
        notes.append({Note::Kind::Cap, tr("Catalogue capped: showing the %1 most recently pushed repositories")
                                           .arg(QLocale(QLocale::English).toString(cap))});
    }
    if (m_gaps.starredCapped) {
        const int cap = GitHubClient::maxRepoPages * GitHubClient::pageSize;
        notes.append({Note::Kind::Cap, tr("Starred repositories capped: showing the first %1 starred")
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
