#pragma once

#include "app/UpdateCheck.h"

#include <QUrl>

#include <functional>

class QMessageBox;

namespace velkarin::UpdateDialog {

// The answer to "Check for Updates…": a message box that deletes itself when
// closed, to be shown with open(). Every text in it is plain text, so nothing
// a release feed says can become a link; "Open release page" hands the page
// (already checked to be https) to `openUrl`.
QMessageBox *create(const UpdateCheck::Outcome &outcome, const QString &currentVersion,
                    std::function<void(const QUrl &)> openUrl);

} // namespace velkarin::UpdateDialog
