/*
 * Saves and loads the preferences through one table of key names and member pointers, so both
 * directions cover the same fields.
 */
#include "core/Preferences.h"

using namespace Qt::StringLiterals;

namespace velkarin {

namespace {

struct Key {
    QLatin1StringView name;
    bool Preferences::*member;
};

// A field left out of this table still compiles but is neither saved nor loaded.
constexpr Key keys[] = {
    {"rememberRecent"_L1, &Preferences::rememberRecent}, {"recentFirst"_L1, &Preferences::recentFirst},
    {"includeStarred"_L1, &Preferences::includeStarred}, {"hideArchived"_L1, &Preferences::hideArchived},
    {"hideForks"_L1, &Preferences::hideForks},
};

} // namespace

QJsonObject Preferences::toJson() const
{
    QJsonObject object;
    for (const Key &key : keys)
        object.insert(key.name, this->*key.member);
    return object;
}

Preferences Preferences::fromJson(const QJsonObject &object)
{
    Preferences preferences;
    for (const Key &key : keys) {
        const QJsonValue value = object.value(key.name);
        // The string "true" or the number 1 is not a bool, so the default stays.
        if (value.isBool())
            preferences.*key.member = value.toBool();
    }
    return preferences;
}

} // namespace velkarin
