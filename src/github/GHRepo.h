#pragma once

#include "github/GHOwner.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace velkarin {

// One element of a page of GitHub's repositories list. Member names follow
// GitHub's JSON keys; "private" is a C++ keyword, hence private_.
struct GHRepo {
    QString name;
    QString full_name; // required on the wire although the catalogue does not use it
    QString html_url;
    bool private_ = false;
    std::optional<QString> pushed_at; // as GitHub sent it; absent when missing or null
    GHOwner owner;
    // GitHub always sends both; an older server or a proxy that drops them
    // leaves the repository plain rather than failing the page.
    bool archived = false;
    bool fork = false;

    // The whole body must be an array of repository objects; the first bad
    // element rejects it with a DecodeError.
    static QList<GHRepo> decodeArray(const QByteArray &body);
};

} // namespace velkarin
