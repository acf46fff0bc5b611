#include "platform/ActivationHandOver.h"

#include <QMetaMethod>
#include <QWindow>
#include <qpa/qplatformwindow.h>

namespace velkarin {

void ActivationHandOver::start(QWindow *window, std::function<void()> then, std::chrono::milliseconds limit)
{
    // Qt announces the token on its platform window, whose class is private
    // to Qt: found by name, through the meta-object, so that no build of ours
    // depends on Qt's private ABI. Where the signal is missing nothing breaks:
    // the limit ends the wait.
    QObject *source = window && window->handle() ? dynamic_cast<QObject *>(window->handle()) : nullptr;
    new ActivationHandOver(source, window, std::move(then), limit);
}

ActivationHandOver::ActivationHandOver(QObject *tokenSource, QObject *context, std::function<void()> then,
                                       std::chrono::milliseconds limit)
    : QObject(context)
    , m_then(std::move(then))
{
    m_limit.setSingleShot(true);
    m_limit.setInterval(limit);
    connect(&m_limit, &QTimer::timeout, this, &ActivationHandOver::finish);
    if (tokenSource) {
        const int index = tokenSource->metaObject()->indexOfSignal("xdgActivationTokenCreated(QString)");
        if (index >= 0) {
            connect(tokenSource, tokenSource->metaObject()->method(index), this,
                    metaObject()->method(metaObject()->indexOfSlot("finish()")));
        }
    }
    m_limit.start();
}

void ActivationHandOver::finish()
{
    if (!m_then)
        return;
    m_limit.stop();
    // Qt starts the browser from the same signal, connected before us.
    const std::function<void()> then = std::exchange(m_then, nullptr);
    deleteLater();
    then();
}

} // namespace velkarin
