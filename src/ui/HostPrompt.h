#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace velkarin {

// The first step of adding an account: where it lives. github.com is
// preselected; the two kinds of GitHub Enterprise each take what the user
// types. Next asks `refusal` about the answer and stays, saying why, until
// it is accepted.
class HostPrompt : public QDialog
{
    Q_OBJECT

public:
    enum Choice : int { GitHubCom = 0, EnterpriseServer = 1, DataResidency = 2 };
    // An empty sentence accepts the answer; anything else is shown under the field.
    using Refusal = std::function<QString(const QString &typed, int choice)>;

    explicit HostPrompt(Refusal refusal, QWidget *parent = nullptr);

    // After Next: "github.com", or the trimmed text of the chosen field.
    QString typed() const;
    int choice() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void colourRefusal();
    void next();
    void onChoice();
    QLineEdit *fieldOf(int choice) const;

    Refusal m_refusal;
    QButtonGroup *m_choices = nullptr;
    QRadioButton *m_gitHubCom = nullptr;
    QLineEdit *m_server = nullptr;
    QLineEdit *m_residency = nullptr;
    QLabel *m_refused = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QHBoxLayout *m_serverRow = nullptr;
    QHBoxLayout *m_residencyRow = nullptr;
    int m_indent = 0;
};

} // namespace velkarin
