#pragma once

#include <QString>

namespace velkarin::CurrentDesktop {

// Whether XDG_CURRENT_DESKTOP names `desktop` ("KDE", "GNOME"; case-insensitive,
// among its colon-separated names).
bool is(const QString &desktop);

} // namespace velkarin::CurrentDesktop
