#pragma once

#include <QDialog>
#include <QUrl>
#include <functional>

class QLabel;
class QLineEdit;

namespace velkarin {

// The modal dialog in which the user pastes a GitHub token. Save trims the
// text and hands it to `store`; a blank field stores nothing. When storing
// fails the dialog stays open and says why, so a token is never silently lost.
class TokenPrompt : public QDialog
{
    Q_OBJECT

public:
    // Returns an empty string when the token was stored, otherwise one plain
    // sentence saying why it was not.
    using Store = std::function<QString(const QString &token)>;
    using OpenUrl = std::function<void(const QUrl &)>;

    TokenPrompt(const QString &message, const QUrl &tokenPage, Store store, OpenUrl openUrl,
                QWidget *parent = nullptr);

    // Whether Save stored a token (false after Cancel and after a blank Save).
    bool stored() const { return m_stored; }

    static QString informativeText(const QString &message);

private:
    void save();

    Store m_store;
    QLineEdit *m_field = nullptr;
    QLabel *m_error = nullptr;
    bool m_stored = false;
};

} // namespace velkarin
