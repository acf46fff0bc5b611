// GitHub's page bodies come from the network: the decoders may only return
// records or throw DecodeError.
#include "github/DecodeError.h"
#include "github/GHOrg.h"
#include "github/GHRepo.h"

#include <cstdint>

using namespace velkarin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const QList<GHRepo> repos = GHRepo::decodeArray(body);
        for (const GHRepo &repo : repos) {
            // Touch every field so a bad value would show.
            (void)(repo.name.size() + repo.full_name.size() + repo.html_url.size() + repo.owner.login.size()
                   + repo.pushed_at.value_or(QString()).size());
        }
    } catch (const DecodeError &e) {
        (void)e.message();
    }
    try {
        const QList<GHOrg> orgs = GHOrg::decodeArray(body);
        for (const GHOrg &org : orgs)
            (void)org.login.size();
    } catch (const DecodeError &e) {
        (void)e.message();
    }
    return 0;
}
