#pragma once

#include <QDialog>
#include <QFuture>
#include <QFutureWatcher>
#include <QUrl>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velkarin {

// The modal dialog in which the user pastes a GitHub token. Save trims the
// text and hands it to `store`; a blank field stores nothing, and a token with
// white space or control characters inside is refused with a reason. Storing
// runs in the background (the keyring may ask to be unlocked) while the
// dialog waits with its buttons off. When storing fails the dialog stays open
// and says why, so a token is never silently lost.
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

    TokenPrompt(const QString &message, const QUrl &tokenPage, Store store, OpenUrl openUrl,
                QWidget *parent = nullptr);

    // Whether Save stored a token (false after Cancel and after a blank Save).
    bool stored() const { return m_stored; }

    static QString informativeText(const QString &message);

    // Not while a store runs: its outcome must be seen.
    void reject() override;

private:
    void save();
    void onStored(const StoreOutcome &outcome);
    void setBusy(bool busy);

    Store m_store;
    QLineEdit *m_field = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    QFutureWatcher<StoreOutcome> m_storing;
    bool m_stored = false;
};

} // namespace velkarin
