#include "ui/DialogLook.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>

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
        if (event->type() == QEvent::Show)
            stripButtonIcons(static_cast<QDialog *>(watched));
        return false;
    }
};

} // namespace

void apply(QDialog *dialog)
{
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    stripButtonIcons(dialog);
    dialog->installEventFilter(new ShowWatch(dialog));
}

} // namespace velkarin::DialogLook
