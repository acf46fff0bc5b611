#include "github/GHOwner.h"

#include "github/WireJson.h"

using namespace Qt::StringLiterals;

namespace velkarin {

GHOwner GHOwner::decode(const QJsonObject &object, qsizetype index)
{
    return GHOwner{WireJson::requiredString(object, "login"_L1, index, "owner.login"_L1, WireJson::maxLoginLength)};
}

} // namespace velkarin
