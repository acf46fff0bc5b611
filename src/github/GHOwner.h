#pragma once

#include <QJsonObject>
#include <QString>

namespace velkarin {

// The owner object nested in a repository. Same shape as GHOrg, kept a type of its own.
struct GHOwner {
    QString login;
    // owner.type is "Organization" (rather than "User").
    bool organisation = false;

    // `index` is the repository's position in the body, for error reports.
    static GHOwner decode(const QJsonObject &object, qsizetype index);
};

} // namespace velkarin
