#pragma once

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

class GlobalHotKey;
class SearchPanel;
class SearchView;
class StatusMenu;

// The application controller: builds the tray menu, loads the cached
// catalogue, registers the hot key, runs the syncs its scheduler asks for and
// turns each outcome into what the user sees. One instance for the whole run.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds refreshInterval = SyncScheduler::refreshInterval;

    // `clock` times the syncs and the notes; the system's when null. It must outlive the controller.
    explicit AppDelegate(GitHubEndpoints endpoints,
                         GitHubClient::Timeouts timeouts = {},
                         Clock *clock = nullptr,
                         QObject *parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence; returns after the first-run token prompt (if any) closed.
    void launch();

    // Starts a refresh and returns at once (see SyncScheduler: one at a
    // time, nothing while a rate limit holds or the token is being cleared);
    // says whether a sync started or is to follow.
    bool refresh();
    // A refresh unless one is running: what the timer does.
    void refreshUnlessRunning();
    // "Refresh now": refresh(), and a word from the tray when the rate limit holds it back.
    void refreshNowClicked();

    // The first wait after a failure that may pass; it doubles with each
    // further one, up to refreshInterval.
    static constexpr std::chrono::milliseconds defaultBackOff = SyncScheduler::defaultBackOff;
    void setBackOff(std::chrono::milliseconds first) { m_scheduler.setBackOff(first); }
    // How "Clear token" removes the token, on a worker thread; by default
    // Keychain::clear, which may wait for the keyring's unlock prompt.
    void setKeyringClear(std::function<Keychain::ClearOutcome()> clear) { m_keyringClear = std::move(clear); }
    // The status line (the menu's first entry), then updateNotes().
    void updateInfo();
    // The tray's tooltip and the panel's notes, from the catalogue's status.
    void updateNotes();

    void promptToken(const QString &message);
    void setTokenClicked();
    void clearTokenClicked();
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
    // When the next syncs start: the half-hourly refresh, the next try after a failure.
    const SyncScheduler &scheduler() const { return m_scheduler; }
    const QUrl &tokenPageUrl() const { return m_tokenPageUrl; }
    const CatalogueStatus &catalogueStatus() const { return m_catalogue; }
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

private:
    QCoro::Task<> runLaunchSync();
    // The scheduler asked for a sync under this token generation.
    void startSync(quint64 generation);
    QCoro::Task<> runRefresh(quint64 generation);
    // Tells the scheduler how the sync ended, and the tooltip whether one still runs.
    void syncEnded(quint64 generation, SyncScheduler::Outcome outcome);
    QCoro::Task<> runClearToken();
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
    // The catalogue from the cache file, and the file's stamp.
    void reloadCache();
    // Raises and focuses the token prompt if it is open; says whether it was.
    bool bringPromptForward();
    void watchNetworkAndSleep();
    QDateTime now() const { return m_clock.now(); }

    // Before the scheduler, which takes its timers from it.
    std::unique_ptr<Clock> m_systemClock;
    Clock &m_clock;
    SyncScheduler m_scheduler;
    std::unique_ptr<StatusMenu> m_status;
    SearchPanel *m_panel = nullptr;
    SearchView *m_view = nullptr;
    SearchVM m_vm;
    GitHubClient m_client;
    std::unique_ptr<GlobalHotKey> m_hotKey;
    CatalogueStatus m_catalogue;
    // The cache file the catalogue in hand came from or went to: a panel show
    // re-reads the file only when it is another one (another program wrote it).
    std::optional<Cache::Stamp> m_cacheStamp;
    // Keeps "… min ago" true while a failure is shown.
    QTimer m_notesTimer;
    QUrl m_tokenPageUrl;
    QNetworkAccessManager m_updateNetwork;
    std::function<Keychain::ClearOutcome()> m_keyringClear;
    bool m_prompting = false;
    bool m_promptAfterClear = false;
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
