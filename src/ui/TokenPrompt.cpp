#include "ui/TokenPrompt.h"

#include "ui/DialogLook.h"
#include "ui/Theme.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velkarin {

namespace {

QLabel *boldTitle(const QString &text, QWidget *parent)
{
    auto *title = new QLabel(text, parent);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    return title;
}

QLabel *explanation(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(QStringLiteral("<b>%1</b> %2").arg(name.toHtmlEscaped(), text.toHtmlEscaped()), parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    return label;
}

} // namespace

TokenPrompt::TokenPrompt(const QString &message, const QUrl &tokenPage, Store store, OpenUrl openUrl,
                         QWidget *parent)
    : QDialog(parent)
    , m_store(std::move(store))
{
    setWindowTitle(QStringLiteral("Velkarin"));
    setModal(true);

    auto *title = boldTitle(tr("GitHub Personal Access Token"), this);

    auto *info = new QLabel(informativeText(message), this);
    info->setObjectName(QStringLiteral("tokenMessage"));
    info->setWordWrap(true);

    QPushButton *link = addLink(tr("Create a token on GitHub ↗"), QStringLiteral("tokenPageLink"), tokenPage, openUrl);
    createField(tr("ghp_… or github_pat_…"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(info);
    layout->addSpacing(6);
    layout->addWidget(link, 0, Qt::AlignLeft);
    layout->addWidget(m_field);
    layout->addWidget(m_error);
    finish(layout, createButtons());
}

TokenPrompt::TokenPrompt(const QString &message, Context context, Store store, UseGhCli useGhCli, OpenUrl openUrl,
                         QWidget *parent)
    : QDialog(parent)
    , m_store(std::move(store))
    , m_useGhCli(std::move(useGhCli))
{
    setWindowTitle(QStringLiteral("Velkarin"));
    setModal(true);

    auto *title = boldTitle(context.replacingLogin.isEmpty()
                                ? tr("Add a GitHub account on %1").arg(context.hostLabel)
                                : tr("New token for %1 on %2").arg(context.replacingLogin, context.hostLabel),
                            this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    if (!message.isEmpty()) {
        auto *info = new QLabel(message, this);
        info->setObjectName(QStringLiteral("tokenMessage"));
        info->setWordWrap(true);
        layout->addWidget(info);
    }
    layout->addSpacing(6);
    layout->addWidget(explanation(tr("Classic token:"),
                                  tr("scopes repo and read:org; sees every organisation you belong to."), this));
    layout->addWidget(addLink(tr("Create a classic token…"), QStringLiteral("classicTokenLink"), context.classicPage,
                              openUrl),
                      0, Qt::AlignLeft);
    layout->addSpacing(4);
    layout->addWidget(explanation(tr("Fine-grained token:"),
                                  tr("pick one resource owner (you or one organisation) and Repository permissions → "
                                     "Metadata: Read-only. Add one per organisation."),
                                  this));
    layout->addWidget(addLink(tr("Create a fine-grained token…"), QStringLiteral("fineGrainedTokenLink"),
                              context.fineGrainedPage, openUrl),
                      0, Qt::AlignLeft);
    layout->addSpacing(6);

    createField(tr("ghp_…, github_pat_… or gho_…"));
    layout->addWidget(m_field);
    layout->addWidget(m_error);
    if (context.ghLogin) {
        // Under the field: the other way to the same end, before the dialog's own buttons.
        m_ghCli = new QPushButton(tr("Use the GitHub CLI's sign-in (%1)").arg(*context.ghLogin), this);
        m_ghCli->setObjectName(QStringLiteral("ghCliButton"));
        m_ghCli->setAccessibleName(tr("Use the GitHub CLI's sign-in as %1 instead of a pasted token")
                                       .arg(*context.ghLogin));
        m_ghCli->setAutoDefault(false);
        connect(m_ghCli, &QPushButton::clicked, this, &TokenPrompt::useGhCli);
        layout->addWidget(m_ghCli, 0, Qt::AlignLeft);
    }
    finish(layout, createButtons());
}

QPushButton *TokenPrompt::addLink(const QString &text, const QString &name, const QUrl &page, const OpenUrl &openUrl)
{
    // A link-styled button: keyboard reachable, opens the page, leaves the dialog open.
    auto *link = new QPushButton(text, this);
    link->setObjectName(name);
    link->setAccessibleName(tr("%1 (opens in the browser)").arg(QString(text).remove(u'↗').remove(u'…').trimmed()));
    link->setProperty("tokenLink", true);
    link->setFlat(true);
    link->setAutoDefault(false);
    link->setCursor(Qt::PointingHandCursor);
    QFont linkFont = link->font();
    linkFont.setUnderline(true);
    linkFont.setPointSizeF(linkFont.pointSizeF() * 12.0 / 13.0);
    link->setFont(linkFont);
    colourLink(link);
    connect(link, &QPushButton::clicked, this, [page, openUrl] {
        if (page.isValid() && openUrl)
            openUrl(page);
    });
    return link;
}

void TokenPrompt::createField(const QString &placeholder)
{
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("tokenField"));
    m_field->setAccessibleName(tr("Token"));
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setPlaceholderText(placeholder);
    m_field->setMinimumWidth(360);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("tokenError"));
    m_error->setWordWrap(true);
    m_error->hide();
    colourError();
}

QDialogButtonBox *TokenPrompt::createButtons()
{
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
    return buttons;
}

void TokenPrompt::finish(QVBoxLayout *layout, QDialogButtonBox *buttons)
{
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
    m_source = Source::Pasted;
    if (!m_store) {
        onStored({StoreOutcome::State::Failed, tr("There is nowhere to store the token.")});
        return;
    }
    setBusy(true);
    m_storing.setFuture(m_store(token));
}

void TokenPrompt::useGhCli()
{
    if (m_storing.isRunning())
        return;
    m_source = Source::GhCli;
    if (!m_useGhCli) {
        onStored({StoreOutcome::State::Failed, tr("There is nowhere to store the token.")});
        return;
    }
    setBusy(true);
    m_storing.setFuture(m_useGhCli());
}

void TokenPrompt::onStored(const StoreOutcome &outcome)
{
    setBusy(false);
    if (outcome.state != StoreOutcome::State::Stored) {
        m_error->setText(m_source == Source::GhCli ? tr("The GitHub CLI's sign-in could not be used: %1").arg(outcome.reason)
                                                   : tr("The token could not be saved: %1").arg(outcome.reason));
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

void TokenPrompt::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::PaletteChange || !m_error)
        return;
    colourError();
    for (QPushButton *link : findChildren<QPushButton *>()) {
        if (link->property("tokenLink").toBool())
            colourLink(link);
    }
}

void TokenPrompt::colourLink(QPushButton *link)
{
    // Qt's fallback link blue, under a dark palette that does not set its
    // own, is unreadable on the window: keep the hue, change the lightness.
    QColor colour = palette().color(QPalette::Link);
    const bool darkWindow = palette().color(QPalette::Window).lightnessF() < 0.5;
    if (darkWindow && colour.lightnessF() < 0.55)
        colour = QColor::fromHslF(colour.hslHueF(), colour.hslSaturationF(), 0.72);
    else if (!darkWindow && colour.lightnessF() > 0.6)
        colour = QColor::fromHslF(colour.hslHueF(), colour.hslSaturationF(), 0.38);
    link->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0; text-align: left; }")
                            .arg(colour.name()));
}

void TokenPrompt::colourError()
{
    QPalette errorPalette = palette();
    errorPalette.setColor(QPalette::WindowText, Theme::negative(palette()));
    m_error->setPalette(errorPalette);
}

void TokenPrompt::setBusy(bool busy)
{
    // While the keyring works (or waits for its unlock prompt) nothing here
    // may start a second store or leave with the first one unanswered.
    m_field->setEnabled(!busy);
    m_save->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
    if (m_ghCli)
        m_ghCli->setEnabled(!busy);
    if (busy) {
        m_error->hide();
    } else {
        m_field->setFocus();
    }
}

} // namespace velkarin
