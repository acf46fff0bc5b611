#include "ui/DialogLook.h"

#include "platform/ModalSurface.h"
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

// Each show's surface is marked a modal dialog before its first frame, so
// that GNOME centres it (see ModalSurface).
class SurfaceWatch final : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose) {
            auto *window = static_cast<QWindow *>(watched);
            if (!window->isExposed())
                m_marked = false;
            else if (!m_marked) {
                // Off GNOME there is nothing to mark: one look per show.
                ModalSurface::mark(window);
                m_marked = true;
            }
        }
        return false;
    }

private:
    bool m_marked = false;
};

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
            // The window exists by now; its first frame comes later.
            if (!m_surfaceWatch && dialog->windowHandle()) {
                m_surfaceWatch = new SurfaceWatch(this);
                dialog->windowHandle()->installEventFilter(m_surfaceWatch);
            }
        }
        return false;
    }

private:
    SurfaceWatch *m_surfaceWatch = nullptr;
};

} // namespace

void apply(QDialog *dialog)
{
    if (DialogTitleBar::wanted())
        new DialogTitleBar(dialog);
    else
        dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    stripButtonIcons(dialog);
    dialog->installEventFilter(new ShowWatch(dialog));
}

} // namespace velkarin::DialogLook
