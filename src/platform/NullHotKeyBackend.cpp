/*
 * Refuses each registration at once, calling done before registerKey returns; it keeps no state.
 */
#include "platform/NullHotKeyBackend.h"

namespace velkarin {

void NullHotKeyBackend::registerKey(quint32, Qt::Key, Qt::KeyboardModifiers, const QString &, Done done, Waiting)
{
    done(HotKeyStatus::noService());
}

void NullHotKeyBackend::unregisterKey(quint32)
{
}

} // namespace velkarin
