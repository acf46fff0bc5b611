#pragma once

#include "accounts/AccountList.h"
#include "app/RecentOpens.h"
#include "core/Cache.h"
#include "github/CatalogueStatus.h"
#include "github/GitHubClient.h"
#include "github/Keychain.h"
#include "sync/Clock.h"
#include "sync/SyncScheduler.h"
#include "ui/SearchVM.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

namespace velkarin {

class AccountSync;
class AccountsWindow;
class GlobalHotKey;
class SearchPanel;
class SearchView;
class StatusMenu;

// The application controller: builds the tray menu, loads the cached
// catalogues, registers the hot key, runs the syncs each account's scheduler
// asks for and turns each outcome into what the user sees, the accounts'
// catalogues merged into one. One instance for the whole run.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds refreshInterval = SyncScheduler::refreshInterval;

    // `clock` times the syncs and the notes; the system's when null. It must outlive the controller.
    explicit AppDelegate(AccountList accounts,
                         GitHubClient::Timeouts timeouts = {},
                         Clock *clock = nullptr,
                         QObject *parent = nullptr);
    // The saved accounts, the first one on `endpoints` (as the environment variables would put it).
    explicit AppDelegate(GitHubEndpoints endpoints,
                         GitHubClient::Timeouts timeouts = {},
                         Clock *clock = nullptr,
                         QObject *parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence; returns after the first-run token prompt (if any) closed.
    void launch();

    // Starts each account's refresh and returns at once (see SyncScheduler:
    // one at a time, nothing while a rate limit holds or the token is being
    // cleared); says whether a sync started or is to follow for any.
    bool refresh();
    // A refresh unless one is running: what the timer does.
    void refreshUnlessRunning();
    // "Refresh now": refresh(), and a word from the tray when the rate limit holds it back.
    void refreshNowClicked();

    // The first wait after a failure that may pass; it doubles with each
    // further one, up to refreshInterval.
    static constexpr std::chrono::milliseconds defaultBackOff = SyncScheduler::defaultBackOff;
    void setBackOff(std::chrono::milliseconds first);
    // How "Clear token" and Remove take the token out, on a worker thread; by
    // default Keychain::clear of the account's item, which may wait for the
    // keyring's unlock prompt.
    void setKeyringClear(std::function<Keychain::ClearOutcome()> clear) { m_keyringClear = std::move(clear); }
    // The status line (the menu's first entry), then updateNotes().
    void updateInfo();
    // The tray's tooltip and the panel's notes, from the catalogue's status.
    void updateNotes();

    // The first account's token prompt (adds github.com when there is no account).
    void promptToken(const QString &message);
    void setTokenClicked();
    // "Clear token": the first account's.
    void clearTokenClicked();
    // "Accounts…": the window that lists them.
    void showAccounts();
    AccountsWindow *accountsWindow() const;
    // Adds an account on `endpoints` by asking for its token; nothing is kept when the prompt is cancelled.
    void addAccount(const GitHubEndpoints &endpoints);
    void replaceToken(const QString &accountId);
    // Removes the account: its keyring item, its cached items and ETags, nothing of the others'.
    void removeAccount(const QString &accountId);
    void moveAccount(const QString &accountId, int delta);
    const AccountList &accounts() const { return m_accounts; }
    // The General settings: applied at once (a sync for starred repositories
    // when they are turned on) and saved with the accounts.
    void setPreferences(const Preferences &preferences);
    const Preferences &preferences() const { return m_accounts.preferences(); }
    // "Forget recent items".
    void forgetRecent();
    const RecentOpens &recentOpens() const { return m_recent; }
    void checkForUpdatesClicked();
    // Adds GNOME's custom keybinding for Ctrl+Super+G and says how it went.
    void setUpHotKeyClicked();

    // Shows the panel with `query` typed in (empty: a fresh panel).
    void showPanel(const QString &query = {});
    void togglePanel();
    void hidePanel();

    SearchVM &viewModel() { return m_vm; }
    StatusMenu &statusMenu() { return *m_status; }
    SearchPanel *panel() const { return m_panel; }
    // When the first account's next syncs start: the half-hourly refresh, the next try after a failure.
    const SyncScheduler &scheduler() const;
    QUrl tokenPageUrl() const;
    // What the first account's last sync said.
    const CatalogueStatus &catalogueStatus() const;
    // The account's scheduling and status; null for an unknown id.
    AccountSync *accountSync(const QString &accountId) const;
    bool hasHotKey() const { return bool(m_hotKey); }

    // The GitHub page on which a token with the right scopes is created.
    static QUrl tokenPageUrlFor(const QString &webBase);
    // The GitHub page that lists the user's tokens, where each is authorised
    // for an organisation's single sign-on.
    static QUrl tokenSettingsUrlFor(const QString &webBase);

Q_SIGNALS:
    // A refresh ended: it applied its outcome, or dropped it because the
    // token changed meanwhile (for tests and the status line's observers).
    void refreshFinished();
    // "Clear token" ended; `cleared` says whether the token is gone.
    void tokenCleared(bool cleared);
    // An account was removed; `removed` says whether its token and files are gone.
    void accountRemoved(const QString &accountId, bool removed);

private:
    QCoro::Task<> runLaunchSync();
    AccountSync *makeSync(const Account &account);
    AccountSync *firstSync() const { return m_syncs.empty() ? nullptr : m_syncs.front(); }
    // An account's scheduler asked for a sync under this token generation.
    void startSync(AccountSync *sync, quint64 generation);
    QCoro::Task<> runRefresh(QPointer<AccountSync> sync, quint64 generation);
    // Tells the scheduler how the sync ended, and the tooltip whether one still runs.
    void syncEnded(AccountSync *sync, quint64 generation, SyncScheduler::Outcome outcome);
    // The merged catalogue from the accounts' blocks, with their names and hosts.
    void rebuildCatalogue();
    // The panel's and the launchers' catalogue from the merged one, under the
    // settings and what was opened recently.
    void reshow();
    // A page went to the browser: remembered when it is an item's.
    void noteOpened(const QUrl &url);
    bool anyToken() const;
    bool anySyncing() const;
    // The prompt for this account's token; `account` not yet listed is added once its token is stored.
    void promptTokenFor(Account account, const QString &message, bool adding);
    // Takes the account's token out of the keyring, the sync held off
    // meanwhile; its saved catalogue and ETags go once it is out.
    QCoro::Task<Keychain::ClearOutcome> clearKeyringItem(QPointer<AccountSync> sync);
    QCoro::Task<> runClearToken();
    QCoro::Task<> runRemoveAccount(QString accountId);
    // The Accounts window's rows, from where each account stands.
    void updateAccountsWindow();
    // "Add…" in the Accounts window: the host first, then the token.
    void askHostAndAdd();
    // Saves the list of accounts (for what a sync learnt, unless the list
    // stands in for a file that could not be used); the log says when it could not be.
    void saveAccounts(bool userChange = false);
    // "Set token…" clicked while a clear was under way: the prompt, now.
    void promptIfAskedDuringClear();
    QCoro::Task<> runUpdateCheck();
    void buildPanel();
    void registerHotKey();
    // Our own registration (X11 grab or the portal), once no desktop shortcut holds the combination.
    void grabHotKey();
    // The tray's and the panel's words about the hot key, from where it stands.
    void showHotKeyState();
    // After the user left it out in the desktop's dialog: ask the desktop again.
    void askForHotKeyAgain();
    // The catalogues from the accounts' cache files.
    void reloadCaches();
    // Raises and focuses the token prompt if it is open; says whether it was.
    bool bringPromptForward();
    void watchNetworkAndSleep();
    QDateTime now() const { return m_clock.now(); }

    // Before the schedulers, which take their timers from it.
    std::unique_ptr<Clock> m_systemClock;
    Clock &m_clock;
    GitHubClient::Timeouts m_timeouts;
    AccountList m_accounts;
    // Every account's items (with starred ones where included), before the settings hide any.
    Items m_merged;
    RecentOpens m_recent;
    // In the accounts' order; children of this controller.
    std::vector<AccountSync *> m_syncs;
    std::optional<std::chrono::milliseconds> m_backOff;
    std::unique_ptr<StatusMenu> m_status;
    SearchPanel *m_panel = nullptr;
    SearchView *m_view = nullptr;
    SearchVM m_vm;
    std::unique_ptr<GlobalHotKey> m_hotKey;
    // Keeps "… min ago" true while a failure is shown.
    QTimer m_notesTimer;
    QPointer<AccountsWindow> m_accountsWindow;
    QNetworkAccessManager m_updateNetwork;
    std::function<Keychain::ClearOutcome()> m_keyringClear;
    // What scheduler() answers while no account is left.
    mutable std::unique_ptr<SyncScheduler> m_idleScheduler;
    bool m_prompting = false;
    bool m_promptAfterClear = false;
    // Removals under way, by account id: a second Remove waits for the first.
    QStringList m_removing;
    // Where the hot key stands: the desktop's own shortcut runs
    // `velkarin --toggle` on it, the desktop's dialog is asking the user, the
    // user did not add it there.
    bool m_desktopHoldsHotKey = false;
    bool m_hotKeyAsking = false;
    bool m_hotKeyDeclined = false;
    // "Set up Ctrl+Super+G…" is offered (GNOME gave us no shortcut).
    bool m_offerHotKeySetup = false;
    QPointer<QDialog> m_prompt;
};

} // namespace velkarin
