#include "github/GHOwner.h"

#include "github/WireJson.h"

using namespace Qt::StringLiterals;

namespace velkarin {

GHOwner GHOwner::decode(const QJsonObject &object, qsizetype index)
{
    // type is read only to find organisations a token cannot list; a server
    // that leaves it out only loses those.
    const std::optional<QString> type = WireJson::optionalString(object, "type"_L1, index, "owner.type"_L1, 64);
    return GHOwner{WireJson::requiredString(object, "login"_L1, index, "owner.login"_L1, WireJson::maxLoginLength),
                   type == "Organization"_L1};
}

} // namespace velkarin
