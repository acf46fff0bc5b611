#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace velkarin {

// One element of GitHub's organisations list. Only the members named here are read.
struct GHOrg {
    // GitHub's number for the organisation; single sign-on notices name organisations by it.
    qint64 id = 0;
    QString login;

    // The whole body must be an array of organisation objects; the first bad
    // element rejects it with a DecodeError.
    static QList<GHOrg> decodeArray(const QByteArray &body);
};

} // namespace velkarin
