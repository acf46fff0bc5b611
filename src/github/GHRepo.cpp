/*
 * Turns the JSON body of a repositories page, the account's own or starred, into GHRepo records:
 * WireJson::decodeEach gets a lambda that builds one record from one array element.
 */
#include "github/GHRepo.h"

#include "github/WireJson.h"

using namespace Qt::StringLiterals;

namespace velkarin {

QList<GHRepo> GHRepo::decodeArray(const QByteArray &body)
{
    return WireJson::decodeEach<GHRepo>(body, [](const QJsonObject &o, qsizetype i) {
        // Field by field in declaration order, so the first failure reported is the first member.
        GHRepo repo;
        repo.name = WireJson::requiredString(o, "name"_L1, i, "name"_L1, WireJson::maxNameLength);
        // Bounded by the longest owner login, one slash and the longest name, as in
        // "octocat/hello": 7 + 1 + 5 = 13 characters.
        repo.full_name = WireJson::requiredString(o, "full_name"_L1, i, "full_name"_L1,
                                                  WireJson::maxLoginLength + 1 + WireJson::maxNameLength);
        repo.html_url = WireJson::requiredString(o, "html_url"_L1, i, "html_url"_L1, WireJson::maxUrlLength);
        repo.private_ = WireJson::requiredBool(o, "private"_L1, i, "private"_L1);
        repo.pushed_at = WireJson::optionalString(o, "pushed_at"_L1, i, "pushed_at"_L1, WireJson::maxDateLength);
        // The owner must be present as an object before GHOwner::decode reads its members; both
        // calls get the same element index i.
        repo.owner = GHOwner::decode(WireJson::requiredObject(o, "owner"_L1, i, "owner"_L1), i);
        repo.archived = WireJson::optionalBool(o, "archived"_L1, i, "archived"_L1);
        repo.fork = WireJson::optionalBool(o, "fork"_L1, i, "fork"_L1);
        return repo;
    });
}

} // namespace velkarin
