#include "platform/WaylandDecorations.h"

#include <QCoreApplication>
#include <QEvent>
#include <QtGlobal>

namespace velkarin::WaylandDecorations {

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

} // namespace velkarin::WaylandDecorations
