#include "platform/WindowDecorations.h"

#include "platform/WaylandGlobals.h"

#include <QCoreApplication>
#include <QEvent>
#include <QtGlobal>

namespace velkarin::WindowDecorations {

namespace {

constexpr char variable[] = "QT_WAYLAND_DISABLE_WINDOWDECORATION";

bool ours = false;

// Sees the first Expose of any window, then goes.
class FirstWindowWatch final : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Expose) {
            forget();
            QCoreApplication::instance()->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

} // namespace

void turnOffQtsOwn()
{
    if (qEnvironmentVariableIsSet(variable))
        return;
    qputenv(variable, "1");
    ours = true;
}

void forgetOnceRead()
{
    if (ours && QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(new FirstWindowWatch(QCoreApplication::instance()));
}

void forget()
{
    if (!ours)
        return;
    qunsetenv(variable);
    ours = false;
}

bool drawnByUs()
{
    // Qt asks for server-side decorations through xdg-decoration; without it
    // the fallback bar is drawn.
    return WaylandGlobals::display() && !WaylandGlobals::offered("zxdg_decoration_manager_v1");
}

} // namespace velkarin::WindowDecorations
