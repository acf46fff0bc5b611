#include "platform/CurrentDesktop.h"

#include <QStringList>

namespace velkarin::CurrentDesktop {

bool is(const QString &desktop)
{
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':').contains(desktop, Qt::CaseInsensitive);
}

} // namespace velkarin::CurrentDesktop
