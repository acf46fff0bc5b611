#include "ui/HostPrompt.h"

#include "ui/DialogLook.h"
#include "ui/Theme.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace velkarin {

namespace {

QLineEdit *answerField(QWidget *parent, const QString &name, const QString &placeholder, const QString &accessible)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(accessible);
    field->setMinimumWidth(320);
    return field;
}

} // namespace

HostPrompt::HostPrompt(Refusal refusal, QWidget *parent)
    : QDialog(parent)
    , m_refusal(std::move(refusal))
{
    setWindowTitle(QStringLiteral("Velkarin"));
    setModal(true);

    auto *title = new QLabel(tr("Where is the account?"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);

    m_gitHubCom = new QRadioButton(tr("&github.com"), this);
    m_gitHubCom->setObjectName(QStringLiteral("hostGitHubCom"));
    auto *server = new QRadioButton(tr("GitHub &Enterprise Server"), this);
    server->setObjectName(QStringLiteral("hostEnterpriseServer"));
    auto *residency = new QRadioButton(tr("GitHub Enterprise Cloud with &data residency"), this);
    residency->setObjectName(QStringLiteral("hostDataResidency"));
    m_choices = new QButtonGroup(this);
    m_choices->addButton(m_gitHubCom, GitHubCom);
    m_choices->addButton(server, EnterpriseServer);
    m_choices->addButton(residency, DataResidency);
    m_gitHubCom->setChecked(true);

    m_server = answerField(this, QStringLiteral("hostServerField"), QStringLiteral("https://github.example.com"),
                          tr("Enterprise Server address"));
    m_residency = answerField(this, QStringLiteral("hostResidencyField"), QStringLiteral("acme.ghe.com"),
                             tr("Data residency name"));

    m_refused = new QLabel(this);
    m_refused->setObjectName(QStringLiteral("hostRefusal"));
    m_refused->setWordWrap(true);
    m_refused->hide();
    colourRefusal();

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *nextButton = buttons->addButton(tr("Next"), QDialogButtonBox::AcceptRole);
    nextButton->setObjectName(QStringLiteral("hostNext"));
    nextButton->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &HostPrompt::next);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // A field sits under its choice, lined up with the choice's text.
    m_indent = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, server)
               + style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, server);
    const auto indented = [this](QWidget *field) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(m_indent, 0, 0, 4);
        row->addWidget(field);
        return row;
    };
    m_serverRow = indented(m_server);
    m_residencyRow = indented(m_residency);

    m_layout = new QVBoxLayout(this);
    m_layout->addWidget(title);
    m_layout->addSpacing(4);
    m_layout->addWidget(m_gitHubCom);
    m_layout->addWidget(server);
    m_layout->addLayout(m_serverRow);
    m_layout->addWidget(residency);
    m_layout->addLayout(m_residencyRow);
    m_layout->addWidget(buttons);
    m_layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(m_gitHubCom, server);
    setTabOrder(server, m_server);
    setTabOrder(m_server, residency);
    setTabOrder(residency, m_residency);

    onChoice(); // places the refusal's line

    connect(m_choices, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            onChoice();
    });
    // Typing into a field means that choice.
    connect(m_server, &QLineEdit::textEdited, this, [server] { server->setChecked(true); });
    connect(m_residency, &QLineEdit::textEdited, this, [residency] { residency->setChecked(true); });
    connect(m_server, &QLineEdit::textChanged, m_refused, &QWidget::hide);
    connect(m_residency, &QLineEdit::textChanged, m_refused, &QWidget::hide);

    DialogLook::apply(this);
    m_gitHubCom->setFocus();
}

QString HostPrompt::typed() const
{
    const QLineEdit *field = fieldOf(choice());
    return field ? field->text().trimmed() : QStringLiteral("github.com");
}

void HostPrompt::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_refused)
        colourRefusal();
}

void HostPrompt::colourRefusal()
{
    QPalette refusedPalette = palette();
    refusedPalette.setColor(QPalette::WindowText, Theme::negative(palette()));
    m_refused->setPalette(refusedPalette);
}

int HostPrompt::choice() const { return m_choices->checkedId(); }

QLineEdit *HostPrompt::fieldOf(int choice) const
{
    switch (choice) {
    case EnterpriseServer:
        return m_server;
    case DataResidency:
        return m_residency;
    default:
        return nullptr;
    }
}

void HostPrompt::onChoice()
{
    m_refused->hide();
    // A refusal is said under the answer it is about.
    m_layout->removeWidget(m_refused);
    const int anchor = choice() == EnterpriseServer ? m_layout->indexOf(m_serverRow)
                       : choice() == DataResidency  ? m_layout->indexOf(m_residencyRow)
                                                    : m_layout->indexOf(m_gitHubCom);
    m_refused->setContentsMargins(choice() == GitHubCom ? 0 : m_indent, 0, 0, 0);
    m_layout->insertWidget(anchor + 1, m_refused);
}

void HostPrompt::next()
{
    const QString sentence = m_refusal ? m_refusal(typed(), choice()) : QString();
    if (sentence.isEmpty()) {
        accept();
        return;
    }
    m_refused->setText(sentence);
    m_refused->show();
    if (QLineEdit *field = fieldOf(choice())) {
        field->setFocus();
        field->selectAll();
    }
}

} // namespace velkarin
