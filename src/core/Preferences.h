#pragma once

#include <QJsonObject>

namespace velkarin {

// The user's choices in the General settings. Each default shows the
// catalogue exactly as a version without them did.
struct Preferences {
    // What is opened through Velkarin is remembered (RecentItems); off removes the file.
    bool rememberRecent = true;
    // Recently opened items first: on an empty query, and within each match tier.
    bool recentFirst = false;
    // Each account's starred repositories join its catalogue.
    bool includeStarred = false;
    bool hideArchived = false;
    bool hideForks = false;

    // The "settings" object of the settings file; a missing or mistyped key keeps its default.
    QJsonObject toJson() const;
    static Preferences fromJson(const QJsonObject &object);

    friend bool operator==(const Preferences &, const Preferences &) = default;
};

} // namespace velkarin
