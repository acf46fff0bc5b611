#include "TokenPrompt.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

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
    QPushButton *saveButton = buttons->addButton(tr("Save"), QDialogButtonBox::AcceptRole);
    buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    saveButton->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &TokenPrompt::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Quitting works from every window of ours.
    auto *quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    connect(quit, &QShortcut::activated, qApp, &QCoreApplication::quit);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(info);
    layout->addSpacing(6);
    layout->addWidget(link, 0, Qt::AlignLeft);
    layout->addWidget(m_field);
    layout->addWidget(m_error);
    layout->addWidget(buttons);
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
    // Trimming drops the white space and line breaks that pasting often brings along.
    const QString token = m_field->text().trimmed();
    if (token.isEmpty()) {
        accept();
        return;
    }
    const QString failure = m_store ? m_store(token) : tr("There is nowhere to store the token.");
    if (!failure.isEmpty()) {
        m_error->setText(tr("The token could not be saved: %1").arg(failure));
        m_error->show();
        return;
    }
    m_stored = true;
    m_field->clear();
    accept();
}

} // namespace velkarin
