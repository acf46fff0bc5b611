#pragma once

#include "github/SyncFailure.h"
#include "github/SyncResult.h"
#include "github/TokenIdentity.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace velkarin {

// What the user is told about the catalogue beyond its counts: the last
// refresh's failure, a token near or past its expiry, organisations hidden by
// single sign-on or refusing the token, the page cap.
// Each note lasts until a refresh no longer has its condition.
class CatalogueStatus
{
public:
    struct Note {
        enum class Kind { Failure, Stale, SingleSignOn, Cap, Refusal, Expiry };
        Kind kind;
        QString text;
        // The one step that deals with it, when there is one: a page to open
        // (`link`), or the accounts window (`opensAccounts`), named by `linkText`.
        QUrl link = {};
        QString linkText = {};
        bool opensAccounts = false;
    };

    // Logins named in the single sign-on note; the rest are counted.
    static constexpr qsizetype maxNamedOrgs = 5;
    // A catalogue older than this is said to be old, failure or not (after a suspend, say).
    static constexpr qint64 staleAfterSecs = 3600;
    // How long before a token's expiry the user is told to replace it.
    static constexpr qint64 expiryWarningDays = 7;

    // When the catalogue in hand was fetched; nothing when there is none.
    void setCatalogueTime(std::optional<QDateTime> time) { m_catalogueTime = std::move(time); }
    const std::optional<QDateTime> &catalogueTime() const { return m_catalogueTime; }

    // A sync brought a new catalogue: its gaps replace the old ones, and no failure stands.
    void synced(SyncGaps gaps, const QDateTime &at);
    // A sync failed: the catalogue and its gaps stay as they were. An expired
    // token's date is kept for the expiry note.
    void failed(SyncFailure failure, const QDateTime &at);
    // Whose token the last sync used and when it expires, for the expiry note.
    void setIdentity(TokenIdentity identity) { m_identity = std::move(identity); }
    const TokenIdentity &identity() const { return m_identity; }
    // The catalogue is gone (the token was cleared): nothing is left to say.
    void reset();
    // Whether a sync is under way: the tooltip says "Refreshing…".
    void setRefreshing(bool refreshing) { m_refreshing = refreshing; }
    bool refreshing() const { return m_refreshing; }
    // Until when GitHub's rate limit holds sending back; invalid when it does not.
    QDateTime limitedUntil() const;
    // "GitHub rate limit — next refresh at 14:32" while the limit holds; empty otherwise.
    QString limitNote(const QDateTime &now = QDateTime::currentDateTimeUtc()) const;

    const std::optional<SyncFailure> &failure() const { return m_failure; }
    const SyncGaps &gaps() const { return m_gaps; }

    // For the panel's footer, one per condition: failure (or an old catalogue),
    // expiry, single sign-on, each refusing organisation, cap.
    QList<Note> notes(const QDateTime &now = QDateTime::currentDateTimeUtc()) const;
    // The tray's tooltip: "Velkarin — <statusLine>", the failure on that line,
    // then the other notes one per line.
    QString toolTip(const QString &statusLine, const QDateTime &now = QDateTime::currentDateTimeUtc()) const;

private:
    QString failureNote(const QDateTime &now) const;
    // "Catalogue from 8 h ago — refreshing", when it is that old and no failure says more.
    QString staleNote(const QDateTime &now) const;
    QString ssoNote() const;
    std::optional<Note> expiryNote(const QDateTime &now) const;
    static Note refusalNote(const OrgRefusal &refusal);

    std::optional<QDateTime> m_catalogueTime;
    std::optional<SyncFailure> m_failure;
    QDateTime m_failedAt;
    SyncGaps m_gaps;
    TokenIdentity m_identity;
    bool m_refreshing = false;
};

} // namespace velkarin
