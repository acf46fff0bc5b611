#pragma once

#include <QWidget>

class QDialog;

namespace velkarin {

// A dialog's own title bar, where the window system leaves decorations to the
// application (WindowDecorations::drawnByUs). There Qt 6.4 draws its fallback
// bar, with minimise and maximise buttons that no dialog has. This one shows
// the title and a close button, like the desktop's own dialogs; a drag on it
// moves the window, and a thin outline frames the dialog, which has no shadow
// of its own there.
class DialogTitleBar final : public QWidget
{
    Q_OBJECT

public:
    // Makes `dialog` frameless and puts the bar on its top edge, above its layout.
    explicit DialogTitleBar(QDialog *dialog);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void follow();

    QDialog *m_dialog;
};

} // namespace velkarin
