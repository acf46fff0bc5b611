#include "app/UpdateDialog.h"

#include <QLabel>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>

namespace velkarin::UpdateDialog {

QMessageBox *create(const UpdateCheck::Outcome &outcome, const QString &currentVersion,
                    std::function<void(const QUrl &)> openUrl)
{
    auto *box = new QMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QObject::tr("Velkarin updates"));
    QPushButton *open = nullptr;
    if (std::holds_alternative<UpdateCheck::Disabled>(outcome)) {
        box->setText(QObject::tr("Update checks are off in this build."));
        box->setInformativeText(QObject::tr("Your package manager keeps Velkarin up to date."));
    } else if (std::holds_alternative<UpdateCheck::UpToDate>(outcome)) {
        box->setText(QObject::tr("Velkarin %1 is up to date.").arg(currentVersion));
    } else if (const auto *available = std::get_if<UpdateCheck::Available>(&outcome)) {
        box->setText(QObject::tr("Version %1 is available.").arg(available->version));
        box->setInformativeText(QObject::tr("You have version %1.").arg(currentVersion));
        open = box->addButton(QObject::tr("Open release page"), QMessageBox::AcceptRole);
        const QUrl page = available->page;
        QObject::connect(open, &QPushButton::clicked, box, [page, openUrl = std::move(openUrl)] {
            if (openUrl)
                openUrl(page);
        });
    } else if (const auto *failed = std::get_if<UpdateCheck::Failed>(&outcome)) {
        box->setText(QObject::tr("Could not check for updates."));
        box->setInformativeText(failed->reason);
    }
    box->addButton(open ? QMessageBox::Close : QMessageBox::Ok);
    // Every label, the informative one included (setTextFormat does not reach it in Qt 6.4).
    box->setTextFormat(Qt::PlainText);
    for (QLabel *label : box->findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    return box;
}

} // namespace velkarin::UpdateDialog
