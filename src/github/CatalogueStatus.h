#pragma once

#include "github/SyncFailure.h"
#include "github/SyncResult.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace velkarin {

// What the user is told about the catalogue beyond its counts: the last
// refresh's failure, organisations hidden by single sign-on, the page cap.
// Each note lasts until a refresh no longer has its condition.
class CatalogueStatus
{
public:
    struct Note {
        enum class Kind { Failure, Stale, SingleSignOn, Cap };
        Kind kind;
        QString text;
    };

    // Logins named in the single sign-on note; the rest are counted.
    static constexpr qsizetype maxNamedOrgs = 5;
    // A catalogue older than this is said to be old, failure or not (after a suspend, say).
    static constexpr qint64 staleAfterSecs = 3600;

    // When the catalogue in hand was fetched; nothing when there is none.
    void setCatalogueTime(std::optional<QDateTime> time) { m_catalogueTime = std::move(time); }
    const std::optional<QDateTime> &catalogueTime() const { return m_catalogueTime; }

    // A sync brought a new catalogue: its gaps replace the old ones, and no failure stands.
    void synced(SyncGaps gaps, const QDateTime &at);
    // A sync failed: the catalogue and its gaps stay as they were.
    void failed(SyncFailure failure, const QDateTime &at);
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

    // For the panel's footer, one per condition: failure (or an old catalogue), single sign-on, cap.
    QList<Note> notes(const QDateTime &now = QDateTime::currentDateTimeUtc()) const;
    // The tray's tooltip: "Velkarin — <statusLine>", the failure on that line,
    // then the other notes one per line.
    QString toolTip(const QString &statusLine, const QDateTime &now = QDateTime::currentDateTimeUtc()) const;

private:
    QString failureNote(const QDateTime &now) const;
    // "Catalogue from 8 h ago — refreshing", when it is that old and no failure says more.
    QString staleNote(const QDateTime &now) const;
    QString ssoNote() const;

    std::optional<QDateTime> m_catalogueTime;
    std::optional<SyncFailure> m_failure;
    QDateTime m_failedAt;
    SyncGaps m_gaps;
    bool m_refreshing = false;
};

} // namespace velkarin
