#include "github/GHOrg.h"

#include "github/WireJson.h"

using namespace Qt::StringLiterals;

namespace velkarin {

QList<GHOrg> GHOrg::decodeArray(const QByteArray &body)
{
    return WireJson::decodeEach<GHOrg>(body, [](const QJsonObject &o, qsizetype i) {
        return GHOrg{WireJson::requiredId(o, "id"_L1, i, "id"_L1),
                     WireJson::requiredString(o, "login"_L1, i, "login"_L1, WireJson::maxLoginLength)};
    });
}

} // namespace velkarin
