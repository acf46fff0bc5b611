#pragma once

#include "platform/HotKeyBackend.h"

namespace velkarin {

// For platforms without global hot keys (offscreen, unknown): every
// registration is refused, so the app runs on without one.
class NullHotKeyBackend final : public HotKeyBackend
{
public:
    void registerKey(quint32 id, Qt::Key key, Qt::KeyboardModifiers modifiers,
                     const QString &description, Done done, Waiting waiting) override;
    void unregisterKey(quint32 id) override;
};

} // namespace velkarin
