#include "ui/TokenPrompt.h"

#include "ui/DialogLook.h"

#include <QDialogButtonBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velkarin {

TokenPrompt::TokenPrompt(const QString &message, const QUrl &tokenPage, Store store, OpenUrl openUrl,
                         QWidget *parent)
    : QDialog(parent)
    , m_store(std::move(store))
{
    setWindowTitle(QStringLiteral("Velkarin"));
    setModal(true);

    auto *title = new QLabel(tr("GitHub Personal Access Token"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);

    auto *info = new QLabel(informativeText(message), this);
    info->setObjectName(QStringLiteral("tokenMessage"));
    info->setWordWrap(true);

    // A link-styled button: keyboard reachable, opens the page, leaves the dialog open.
    auto *link = new QPushButton(tr("Create a token on GitHub ↗"), this);
    link->setObjectName(QStringLiteral("tokenPageLink"));
    link->setFlat(true);
    link->setAutoDefault(false);
    link->setCursor(Qt::PointingHandCursor);
    QFont linkFont = link->font();
    linkFont.setUnderline(true);
    linkFont.setPointSizeF(linkFont.pointSizeF() * 12.0 / 13.0);
    link->setFont(linkFont);
    link->setStyleSheet(QStringLiteral("QPushButton { color: palette(link); border: none; padding: 0; text-align: left; }"));
    connect(link, &QPushButton::clicked, this, [tokenPage, openUrl = std::move(openUrl)] {
        if (tokenPage.isValid() && openUrl)
            openUrl(tokenPage);
    });

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("tokenField"));
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setPlaceholderText(tr("ghp_… or github_pat_…"));
    m_field->setMinimumWidth(360);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("tokenError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #d0453a;"));
    m_error->hide();

    auto *buttons = new QDialogButtonBox(this);
    m_save = buttons->addButton(tr("Save"), QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    m_save->setDefault(true);
    connect(&m_storing, &QFutureWatcher<StoreOutcome>::finished, this, [this] {
        onStored(m_storing.future().isValid() && m_storing.future().resultCount() > 0
                     ? m_storing.result()
                     : StoreOutcome{StoreOutcome::State::Failed, tr("storing it failed.")});
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &TokenPrompt::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(info);
    layout->addSpacing(6);
    layout->addWidget(link, 0, Qt::AlignLeft);
    layout->addWidget(m_field);
    layout->addWidget(m_error);
    layout->addWidget(buttons);
    DialogLook::apply(this);
    // Sized by its content, also when the error line appears.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_field->setFocus();
}

QString TokenPrompt::informativeText(const QString &message)
{
    return message + u'\n' + tr("Needs a classic token with the repo and read:org scopes.");
}

void TokenPrompt::save()
{
    if (m_storing.isRunning())
        return;
    // Trimming drops the white space and line breaks that pasting often brings along.
    const QString token = m_field->text().trimmed();
    if (token.isEmpty()) {
        accept();
        return;
    }
    // Inside, they are a paste gone wrong, and a control character would end
    // up in the request's header.
    const bool malformed = std::any_of(token.begin(), token.end(), [](QChar c) {
        return c.isSpace() || c.category() == QChar::Other_Control;
    });
    if (malformed) {
        m_error->setText(tr("A token has no spaces, line breaks or control characters inside; paste it again."));
        m_error->show();
        return;
    }
    if (!m_store) {
        onStored({StoreOutcome::State::Failed, tr("There is nowhere to store the token.")});
        return;
    }
    setBusy(true);
    m_storing.setFuture(m_store(token));
}

void TokenPrompt::onStored(const StoreOutcome &outcome)
{
    setBusy(false);
    if (outcome.state != StoreOutcome::State::Stored) {
        m_error->setText(tr("The token could not be saved: %1").arg(outcome.reason));
        m_error->show();
        return;
    }
    m_stored = true;
    m_field->clear();
    accept();
}

void TokenPrompt::reject()
{
    if (!m_storing.isRunning())
        QDialog::reject();
}

void TokenPrompt::setBusy(bool busy)
{
    // While the keyring works (or waits for its unlock prompt) nothing here
    // may start a second store or leave with the first one unanswered.
    m_field->setEnabled(!busy);
    m_save->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
    if (busy) {
        m_error->hide();
    } else {
        m_field->setFocus();
    }
}

} // namespace velkarin
