#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

class QLabel;
class QListWidget;
class QMessageBox;
class QPushButton;

namespace velkarin {

class GeneralSettings;

// One account as the window shows it, already in words.
struct AccountRow
{
    QString id;
    QString host;   // "github.com", "ghe.example.com/dev"
    QString login;  // empty: not signed in yet
    QString kind;   // "Classic token", "Fine-grained token", "GitHub CLI sign-in"
    QString expiry; // "expires 24 Dec 2026", "expired 3 Dec", or empty
    QString state;  // the last sync in words: "Synced 2 min ago — 312 repos", "Failed: …"
    bool failing = false;
    bool expiringSoon = false;
};

// The window listing the user's accounts in their order, with the commands
// that change them. It only shows rows and asks: the caller owns the
// accounts, acts on the signals and hands back the new rows.
class AccountsWindow : public QDialog
{
    Q_OBJECT

public:
    explicit AccountsWindow(QWidget *parent = nullptr);

    // Keeps the selected account selected wherever it now stands (after a
    // move, a sync that changed its state); the first row when it is gone.
    void setRows(QList<AccountRow> rows);
    // A sentence under the list (what the environment decides); hidden when empty.
    void setEnvironmentNote(const QString &text);

    // Shows the window, or brings it forward when it already shows.
    void present();

    // The selected account's id; empty when there is none.
    QString selectedId() const;

    // The General settings under the list.
    GeneralSettings *general() const { return m_general; }

Q_SIGNALS:
    void addRequested();
    void replaceTokenRequested(const QString &id);
    void removeRequested(const QString &id);
    void moveRequested(const QString &id, int delta); // -1 up, +1 down

protected:
    void changeEvent(QEvent *event) override;

private:
    void colourNote();
    void updateButtons();
    void move(int delta);
    void askToRemove();

    QList<AccountRow> m_rows;
    QListWidget *m_list = nullptr;
    QLabel *m_note = nullptr;
    GeneralSettings *m_general = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_replace = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_up = nullptr;
    QPushButton *m_down = nullptr;
    QPushButton *m_close = nullptr;
    QPointer<QMessageBox> m_confirm;
};

} // namespace velkarin
