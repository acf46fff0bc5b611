#include "platform/SingleInstanceAdaptor.h"

#include "platform/SingleInstance.h"

namespace velkarin {

SingleInstanceAdaptor::SingleInstanceAdaptor(SingleInstance *parent)
    : QDBusAbstractAdaptor(parent)
    , m_instance(parent)
{
}

// Queued, so the caller gets its reply at once even when the handler opens a
// dialog with an event loop of its own.
void SingleInstanceAdaptor::Toggle()
{
    QMetaObject::invokeMethod(m_instance, &SingleInstance::toggleRequested, Qt::QueuedConnection);
}

void SingleInstanceAdaptor::Show()
{
    QMetaObject::invokeMethod(m_instance, &SingleInstance::showRequested, Qt::QueuedConnection);
}

} // namespace velkarin
