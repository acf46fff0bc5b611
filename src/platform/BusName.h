#pragma once

#include <QDBusMessage>
#include <QLatin1StringView>

namespace velkarin {

// Whether a call's error says that nobody owns the name it was sent to: no
// instance of ours is running. A time-out or any other error says nothing of
// the kind. Inline, so that the launchers can ask without linking the platform.
inline bool nameHasNoOwner(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ErrorMessage
        && (reply.errorName() == QLatin1StringView("org.freedesktop.DBus.Error.ServiceUnknown")
            || reply.errorName() == QLatin1StringView("org.freedesktop.DBus.Error.NameHasNoOwner"));
}

} // namespace velkarin
