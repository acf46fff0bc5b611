#include "ui/DialogLook.h"

#include "platform/ModalSurface.h"
#include "platform/WindowDecorations.h"
#include "ui/DialogTitleBar.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QWindow>

namespace velkarin::DialogLook {

namespace {

void stripButtonIcons(QDialog *dialog)
{
    for (QDialogButtonBox *box : dialog->findChildren<QDialogButtonBox *>()) {
        for (QAbstractButton *button : box->buttons())
            button->setIcon({});
    }
}

// A message box adds its OK button only as it is shown: strip again then.
class ShowWatch final : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            auto *dialog = static_cast<QDialog *>(watched);
            stripButtonIcons(dialog);
            // The window exists by now; its first frame comes later. Marked a
            // modal dialog, it is centred by compositors that would otherwise
            // put it anywhere (see ModalSurface).
            if (!m_following && dialog->windowHandle()) {
                m_following = true;
                ModalSurface::follow(dialog->windowHandle());
            }
        }
        return false;
    }

private:
    bool m_following = false;
};

} // namespace

void apply(QDialog *dialog)
{
    if (WindowDecorations::drawnByUs())
        new DialogTitleBar(dialog);
    else
        dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    stripButtonIcons(dialog);
    dialog->installEventFilter(new ShowWatch(dialog));
}

} // namespace velkarin::DialogLook
