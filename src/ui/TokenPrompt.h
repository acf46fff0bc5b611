#pragma once

#include <QDialog>
#include <QFuture>
#include <QFutureWatcher>
#include <QUrl>
#include <functional>
#include <optional>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velkarin {

// The modal dialog in which the user pastes a GitHub token. Save trims the
// text and hands it to `store`; a blank field stores nothing, and a token with
// white space or control characters inside is refused with a reason. Storing
// runs in the background (the keyring may ask to be unlocked) while the
// dialog waits with its buttons off. When storing fails the dialog stays open
// and says why, so a token is never silently lost.
//
// For an account it explains both kinds of token, links to the pages that
// create them on that account's host, and, where the GitHub CLI is signed in
// there, offers its sign-in instead of a pasted token.
class TokenPrompt : public QDialog
{
    Q_OBJECT

public:
    // What storing the token did.
    struct StoreOutcome
    {
        enum class State { Stored, Failed };
        State state = State::Failed;
        QString reason; // with Failed: one plain sentence saying why
    };
    using Store = std::function<QFuture<StoreOutcome>(const QString &token)>;
    using OpenUrl = std::function<void(const QUrl &)>;
    // Takes the GitHub CLI's token for the host, checks it and stores it.
    using UseGhCli = std::function<QFuture<StoreOutcome>()>;

    // The account the token is for.
    struct Context
    {
        QString hostLabel;              // "github.com", "ghe.example.com/dev"
        QString replacingLogin;         // not empty: a new token for this login
        QUrl classicPage;               // creates a classic token with the scopes we need
        QUrl fineGrainedPage;           // creates a fine-grained token
        std::optional<QString> ghLogin; // the GitHub CLI is signed in to the host as this login
    };

    TokenPrompt(const QString &message, const QUrl &tokenPage, Store store, OpenUrl openUrl,
                QWidget *parent = nullptr);
    TokenPrompt(const QString &message, Context context, Store store, UseGhCli useGhCli, OpenUrl openUrl,
                QWidget *parent = nullptr);

    // Whether a token was stored, pasted or the GitHub CLI's (false after
    // Cancel and after a blank Save).
    bool stored() const { return m_stored; }
    // Whether the stored token is the GitHub CLI's.
    bool usedGitHubCli() const { return m_stored && m_source == Source::GhCli; }

    static QString informativeText(const QString &message);

    // Not while a store runs: its outcome must be seen.
    void reject() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    enum class Source { Pasted, GhCli };

    QPushButton *addLink(const QString &text, const QString &name, const QUrl &page, const OpenUrl &openUrl);
    void createField(const QString &placeholder);
    QDialogButtonBox *createButtons();
    void finish(QVBoxLayout *layout, QDialogButtonBox *buttons);
    void save();
    void useGhCli();
    void onStored(const StoreOutcome &outcome);
    void setBusy(bool busy);
    void colourError();
    void colourLink(QPushButton *link);

    Store m_store;
    UseGhCli m_useGhCli;
    Source m_source = Source::Pasted;
    QPushButton *m_ghCli = nullptr;
    QLineEdit *m_field = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    QFutureWatcher<StoreOutcome> m_storing;
    bool m_stored = false;
};

} // namespace velkarin
