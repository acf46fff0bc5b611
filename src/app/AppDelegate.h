#pragma once

#include "core/Cache.h"
#include "github/CatalogueStatus.h"
#include "github/GitHubClient.h"
#include "ui/SearchVM.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace velkarin {

class GlobalHotKey;
class SearchPanel;
class SearchView;
class StatusMenu;

// The application controller: builds the tray menu, loads the cached
// catalogue, registers the hot key, keeps the catalogue fresh and turns each
// refresh outcome into what the user sees. One instance for the whole run.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds refreshInterval{1800};

    explicit AppDelegate(GitHubEndpoints endpoints,
                         GitHubClient::Timeouts timeouts = {},
                         QObject *parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence; returns after the first-run token prompt (if any) closed.
    void launch();

    // Starts a refresh and returns at once. One sync runs at a time: asked
    // for while one runs, one more follows it (a new token's sync starts at
    // once; the old one stops before its next request). While GitHub's rate
    // limit holds, nothing is sent; says whether a sync started or is to follow.
    bool refresh();
    // A refresh unless one is running: the timer, the network's return, a resume.
    void refreshUnlessRunning();
    // "Refresh now": refresh(), and a word from the tray when the rate limit holds it back.
    void refreshNowClicked();

    // The first wait after a failure that may pass; it doubles with each
    // further one, up to refreshInterval.
    static constexpr std::chrono::milliseconds defaultBackOff{60000};
    void setBackOff(std::chrono::milliseconds first) { m_backOff = first; }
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
    const QTimer &refreshTimer() const { return m_refreshTimer; }
    // The next attempt after a failure that may pass, or when a rate limit ends.
    const QTimer &retryTimer() const { return m_retryTimer; }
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
    QCoro::Task<> runRefresh();
    QCoro::Task<> runClearToken();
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
    // After a failed sync: when to try again, if at all.
    void scheduleRetry(const SyncFailure &failure);
    // A sync ended: the next one asked for meanwhile, if any.
    void runQueuedRefresh();
    void watchNetworkAndSleep();
    // Save and Clear: a new token, with none of the old one's waits.
    void newTokenGeneration();

    std::unique_ptr<StatusMenu> m_status;
    SearchPanel *m_panel = nullptr;
    SearchView *m_view = nullptr;
    SearchVM m_vm;
    GitHubClient m_client;
    std::unique_ptr<GlobalHotKey> m_hotKey;
    QTimer m_refreshTimer;
    QTimer m_retryTimer;
    std::chrono::milliseconds m_backOff = defaultBackOff;
    // Failures in a row that may pass, and rate limits in a row: each doubles the wait.
    int m_passingFailures = 0;
    int m_rateLimits = 0;
    // The one sync under way, and the token generation it runs for.
    bool m_syncing = false;
    quint64 m_syncingGeneration = 0;
    bool m_syncQueued = false;
    // The token generation a rate limit was earned by.
    quint64 m_limitedGeneration = 0;
    CatalogueStatus m_catalogue;
    // The cache file the catalogue in hand came from or went to: a panel show
    // re-reads the file only when it is another one (another program wrote it).
    std::optional<Cache::Stamp> m_cacheStamp;
    // Keeps "… min ago" true while a failure is shown.
    QTimer m_notesTimer;
    QUrl m_tokenPageUrl;
    QNetworkAccessManager m_updateNetwork;
    // Raised by every Save and Clear of the token: a sync that started under
    // an older token must not touch what the user sees or the cache.
    quint64 m_tokenGeneration = 0;
    bool m_prompting = false;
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
