/*
 * Builds the message box for an update check's outcome. The switch sets the texts and, for a newer
 * version, adds the button that opens its page; the closing button and the plain-text format then
 * follow for every outcome.
 */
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
    // The box has no parent, so closing it is what frees it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QObject::tr("Velkarin updates"));
    // Stays null unless a version is available, which later picks the closing button: Close beside
    // the release button, Ok on its own.
    QPushButton *open = nullptr;
    using State = UpdateCheck::Outcome::State;
    switch (outcome.state) {
    case State::Disabled:
        box->setText(QObject::tr("Update checks are off in this build."));
        box->setInformativeText(QObject::tr("Your package manager keeps Velkarin up to date."));
        break;
    case State::UpToDate:
        box->setText(QObject::tr("Velkarin %1 is up to date.").arg(currentVersion));
        break;
    case State::Available:
        box->setText(QObject::tr("Version %1 is available.").arg(outcome.version));
        box->setInformativeText(QObject::tr("You have version %1.").arg(currentVersion));
        open = box->addButton(QObject::tr("Open release page"), QMessageBox::AcceptRole);
        // The page is copied because the click comes after create has returned, when `outcome` may
        // be gone.
        QObject::connect(open, &QPushButton::clicked, box, [page = outcome.page, openUrl = std::move(openUrl)] {
            if (openUrl)
                openUrl(page);
        });
        break;
    case State::Failed:
        box->setText(QObject::tr("Could not check for updates."));
        box->setInformativeText(outcome.reason);
        break;
    }
    box->addButton(open ? QMessageBox::Close : QMessageBox::Ok);
    // Every label, the informative one included (setTextFormat does not reach it in Qt 6.4).
    box->setTextFormat(Qt::PlainText);
    // Has to follow the switch: QMessageBox makes the informative label only when its text is set,
    // so an earlier search would miss it.
    for (QLabel *label : box->findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    return box;
}

} // namespace velkarin::UpdateDialog
