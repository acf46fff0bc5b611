#include "platform/ExternalProgram.h"

#include "platform/WindowDecorations.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace velkarin::ExternalProgram {

bool openUrl(const QUrl &url)
{
    // The browser must not inherit a setting meant for us alone.
    WindowDecorations::forget();
    return QDesktopServices::openUrl(url);
}

bool start(const QString &program, const QStringList &arguments)
{
    WindowDecorations::forget();
    return QProcess::startDetached(program, arguments);
}

} // namespace velkarin::ExternalProgram
