#include "github/GHOrg.h"

#include "github/WireJson.h"

using namespace Qt::StringLiterals;

namespace velkarin {

QList<GHOrg> GHOrg::decodeArray(const QByteArray &body)
{
    const QJsonArray array = WireJson::parseArray(body);
    QList<GHOrg> orgs;
    orgs.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonObject o = WireJson::elementObject(array.at(i), i);
        orgs.append(GHOrg{WireJson::requiredId(o, "id"_L1, i, "id"_L1),
                          WireJson::requiredString(o, "login"_L1, i, "login"_L1, WireJson::maxLoginLength)});
    }
    return orgs;
}

} // namespace velkarin
