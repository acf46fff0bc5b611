#pragma once

#include <QStringList>

class QUrl;

namespace velkarin::ExternalProgram {

// The one way Velkarin starts other programs: the browser for a URL, and
// programs it runs. Each starts without what we set in our environment for
// ourselves only (Qt's switch for its own title bars, see WindowDecorations).

// Opens `url` with the desktop's handler (xdg-open or the OpenURI portal).
// False where it could not be handed on; under some desktops that is said
// even though the browser opened.
bool openUrl(const QUrl &url);

// Starts `program` with `arguments`, detached, never through a shell.
bool start(const QString &program, const QStringList &arguments);

} // namespace velkarin::ExternalProgram
