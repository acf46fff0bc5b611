#pragma once

class QDialog;

namespace velkarin::DialogLook {

// Makes one of our dialogs look like the desktop's own: a dialog's title bar
// (close button only; our own where the window system leaves it to us),
// text-only buttons, and centred as a dialog. Qt gives its standard buttons
// clip-art icons where the desktop's style offers none, which no native
// dialog shows. Call it once the dialog's buttons exist.
void apply(QDialog *dialog);

} // namespace velkarin::DialogLook
