#pragma once

#include "core/Item.h"
#include "core/RecentItems.h"

#include <QDateTime>
#include <QString>

namespace velkarin {

// What the running instance remembers of the pages opened through it: the
// catalogue's items only, kept in RecentItems' file while remembering is on.
class RecentOpens
{
public:
    explicit RecentOpens(QString path = RecentItems::filePath());

    // Reads the file when remembering, or deletes it when not.
    void start(bool remembering, const QDateTime &now);
    // Off: forgets everything and deletes the file; on: starts from nothing.
    void setRemembering(bool remembering);
    bool isRemembering() const { return m_remembering; }

    // `url` was opened; kept when it is an item of `catalogue`. Says whether the list changed.
    bool record(const QString &url, const Items &catalogue, const QDateTime &now);
    // "Forget recent items": the list and its file.
    void forget();

    const RecentItems &items() const { return m_items; }

private:
    QString m_path;
    RecentItems m_items;
    bool m_remembering = false;
};

} // namespace velkarin
