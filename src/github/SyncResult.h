#pragma once

#include "core/Item.h"
#include "github/OrgRefusal.h"
#include "github/TokenIdentity.h"

#include <QList>
#include <QString>

#include <optional>

namespace velkarin {

// An organisation whose repositories GitHub left out because the token is not
// authorised for its single sign-on.
struct HiddenOrg {
    qint64 id = 0;
    // Empty where the organisation list does not name it.
    QString login;

    friend bool operator==(const HiddenOrg &, const HiddenOrg &) = default;
};

// What a complete sync knows its catalogue leaves out.
struct SyncGaps {
    // In the order GitHub named them, without repeats.
    QList<HiddenOrg> ssoHidden;
    // GitHub said it left some out, without naming any organisation.
    bool ssoUnnamed = false;
    // The last page we ask for came back full: more repositories may exist.
    bool capped = false;
    // Organisations that refused the token a page, in the order met, one per
    // organisation and kind: those pages gave nothing, the others came.
    QList<OrgRefusal> refusals = {};
    // The same as capped, for the starred repositories' pages.
    bool starredCapped = false;

    bool ssoPartial() const { return ssoUnnamed || !ssoHidden.isEmpty(); }
    friend bool operator==(const SyncGaps &, const SyncGaps &) = default;
};

// What a sync cost on the wire.
struct SyncTraffic {
    int requests = 0; // every request sent, redirects and second tries included
    int notModified = 0; // answered 304: the page came from the saved catalogue
    qint64 bodyBytes = 0; // bodies received, as read (after any gzip)
};

struct SyncResult {
    // The account's own catalogue: its organisations and repositories.
    Items items;
    SyncGaps gaps;
    SyncTraffic traffic;
    // Whose token synced, what kind it is and when it expires (GET /user).
    TokenIdentity identity = {};
    // The repositories the account starred, each marked Starred, in the order
    // starred (oldest first); nothing when they were not wanted (SyncTarget).
    std::optional<Items> starred = {};
};

} // namespace velkarin
