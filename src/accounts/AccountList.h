#pragma once

#include "accounts/Account.h"
#include "core/Preferences.h"
#include "core/Sites.h"

#include <QHash>
#include <QList>
#include <QProcessEnvironment>
#include <QString>

namespace velkarin {

// The user's accounts in their order (the order of their blocks in the
// catalogue), kept in $XDG_CONFIG_HOME/velkarin/accounts.json: hosts, logins,
// ids, never a token; with the General settings beside them. Without the file there is one github.com account, the
// one an earlier single-account version had.
class AccountList
{
public:
    static QString filePath();

    // The saved list; the default one when there is no file, and when the file
    // cannot be used (it is left in place, and logged, until a change the user
    // makes replaces it: see isFallback()). VELKARIN_GITHUB_API_URL / _WEB_URL,
    // when set, give the first account its host: the earlier single account's
    // ("default") where it is listed, the first one otherwise.
    static AccountList load(const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());
    // Written atomically, 0600 in a folder of ours; false (logged) when it could not be.
    bool save() const;

    const QList<Account> &accounts() const { return m_accounts; }
    const Preferences &preferences() const { return m_preferences; }
    void setPreferences(const Preferences &preferences) { m_preferences = preferences; }
    bool isEmpty() const { return m_accounts.isEmpty(); }
    qsizetype size() const { return m_accounts.size(); }
    const Account *find(const QString &id) const;
    // The first account's host came from the environment variables.
    bool hostFromEnvironment() const { return m_hostFromEnvironment; }
    // The id of the account whose host the environment variables set; empty when they set none.
    QString environmentAccount() const { return m_hostFromEnvironment && m_savedFirst ? m_savedFirst->id : QString(); }
    // A file was there but could not be used: what was learnt on the way (a
    // login) is not saved over it; only a change the user makes is.
    bool isFallback() const { return m_fallback; }
    void acceptAsSaved() { m_fallback = false; }

    // Each account's short name, for its rows and `@name` queries: its host
    // where no other account shares it, else its login, else both (and the
    // organisation a second token was made for).
    QHash<QString, QString> labels() const;
    // Each account's web base and short name, in order.
    Sites sites() const;

    // A fresh id no account has; for a github.com account "default" while no
    // account is left to carry the earlier version's keyring item and files
    // (which a github.com account alone may have: the item has no host).
    QString newId(bool gitHubCom) const;
    void append(Account account);
    void replace(const Account &account);
    bool remove(const QString &id);
    // Moves the account by `delta` places; false at the ends.
    bool move(const QString &id, int delta);

    // The document as saved, and back; nothing from a document that is not one.
    QByteArray encode() const;
    static std::optional<QList<Account>> decode(const QByteArray &json);
    // The settings saved beside them; the defaults where there are none.
    static Preferences decodePreferences(const QByteArray &json);

private:
    QList<Account> m_accounts;
    Preferences m_preferences;
    bool m_hostFromEnvironment = false;
    bool m_fallback = false;
    // The environment's host is not the saved one: what is learnt there is not the saved account's.
    bool m_otherHost = false;
    // The environment's bases, which are never saved as the first account's own.
    std::optional<Account> m_savedFirst;
};

} // namespace velkarin
