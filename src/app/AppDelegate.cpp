#include "app/AppDelegate.h"

#include "accounts/AccountHost.h"
#include "accounts/MergedCatalogue.h"
#include "app/AccountSync.h"

#include "app/UpdateCheck.h"
#include "app/UpdateDialog.h"
#include "BuildConfig.h"
#include "core/Cache.h"
#include "core/Logging.h"
#include "core/Plural.h"
#include "core/RelTime.h"
#include "github/Keychain.h"
#include "github/Logging.h"
#include "github/PageValidators.h"
#include "github/SyncFailure.h"
#include "platform/Compositor.h"
#include "platform/CurrentDesktop.h"
#include "platform/ExternalProgram.h"
#include "platform/GlobalHotKey.h"
#include "platform/GnomeKeybinding.h"
#include "platform/HotKeyText.h"
#include "platform/KdeShortcut.h"
#include "platform/NetworkReturn.h"
#include "platform/ResumeFromSleep.h"
#include "sync/SystemClock.h"
#include "platform/GhCli.h"
#include "ui/AccountsWindow.h"
#include "ui/AppIcons.h"
#include "ui/DialogLook.h"
#include "ui/GeneralSettings.h"
#include "ui/HostPrompt.h"
#include "ui/PlasmaColours.h"
#include "ui/SearchPanel.h"
#include "ui/SearchView.h"
#include "ui/StatusMenu.h"
#include "ui/TokenPrompt.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPromise>
#include <QPushButton>
#include <QScopeGuard>
#include <QUrlQuery>


#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace velkarin {

namespace {

// A sync reads megabytes of JSON that are freed again at once; glibc keeps
// such memory in its heap unless asked to give it back. A resident tray
// utility should not sit on it for the next 30 minutes.
void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// The keyring's answer as the token prompt shows it.
TokenPrompt::StoreOutcome promptOutcome(Keychain::StoreOutcome outcome)
{
    using State = TokenPrompt::StoreOutcome::State;
    switch (outcome) {
    case Keychain::StoreOutcome::Stored:
        return {State::Stored, {}};
    case Keychain::StoreOutcome::NoService:
        return {State::Failed, AppDelegate::tr("no keyring (Secret Service) is running on this desktop.")};
    case Keychain::StoreOutcome::NoCollection:
        return {State::Failed, AppDelegate::tr("the keyring has no default collection to keep it in.")};
    case Keychain::StoreOutcome::Locked:
        return {State::Failed, AppDelegate::tr("the keyring is locked and was not unlocked.")};
    case Keychain::StoreOutcome::Refused:
        return {State::Failed, AppDelegate::tr("the keyring refused it.")};
    case Keychain::StoreOutcome::TimedOut:
        return {State::Failed,
                AppDelegate::tr("the keyring did not answer in time (it may be waiting to be unlocked).")};
    }
    return {State::Failed, AppDelegate::tr("the keyring refused it.")};
}

AccountList withFirstHost(const GitHubEndpoints &endpoints)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("VELKARIN_GITHUB_API_URL"), endpoints.apiBase());
    env.insert(QStringLiteral("VELKARIN_GITHUB_WEB_URL"), endpoints.webBase());
    return AccountList::load(env);
}

// The GitHub CLI's token for `host`, asked for once, kept in the keyring item
// `slot` like a pasted one; it never passes through the prompt's field.
QCoro::Task<> storeFromCli(std::shared_ptr<QPromise<Keychain::StoreOutcome>> promise, QString host, QString slot,
                           QString label, std::shared_ptr<bool> given)
{
    std::optional<SecretBytes> token = co_await GhCli::token(host);
    if (!token) {
        *given = false;
        promise->addResult(Keychain::StoreOutcome::Refused);
        promise->finish();
        co_return;
    }
    auto secret = std::make_shared<SecretBytes>(std::move(*token));
    // Named first: GCC 12 destroys a capturing lambda written inside a co_await expression twice.
    const auto store = [secret, slot, label] {
        const Keychain::StoreOutcome stored = Keychain::set(QString::fromUtf8(secret->bytes()), Keychain::Unlock::Ask,
                                                            slot, label);
        secret->wipe();
        return stored;
    };
    const Keychain::StoreOutcome outcome = co_await QtConcurrent::run(store);
    promise->addResult(outcome);
    promise->finish();
}

QFuture<Keychain::StoreOutcome> storeCliToken(const QString &host, const QString &slot, const QString &label,
                                              std::shared_ptr<bool> given)
{
    auto promise = std::make_shared<QPromise<Keychain::StoreOutcome>>();
    QFuture<Keychain::StoreOutcome> future = promise->future();
    promise->start();
    storeFromCli(promise, host, slot, label, std::move(given));
    return future;
}

// A warning that does not hold up the caller, in our dialogs' look.
void warn(const QString &text, const QString &why)
{
    auto *box = new QMessageBox(QMessageBox::Warning, AppDelegate::tr("Velkarin"), text, QMessageBox::Ok);
    box->setInformativeText(why);
    box->setAttribute(Qt::WA_DeleteOnClose);
    DialogLook::apply(box);
    box->open();
}

QString tokenKindName(TokenKind kind)
{
    switch (kind) {
    case TokenKind::Classic: return AppDelegate::tr("Classic token");
    case TokenKind::FineGrained: return AppDelegate::tr("Fine-grained token");
    case TokenKind::OAuth: return AppDelegate::tr("OAuth token");
    case TokenKind::Unknown: break;
    }
    return AppDelegate::tr("Token");
}

SyncScheduler::Outcome::Kind outcomeKind(const SyncFailure &failure)
{
    using Kind = SyncScheduler::Outcome::Kind;
    if (failure.kind() == SyncFailure::Kind::Unauthorized)
        return Kind::Refused;
    return failure.mayPass() ? Kind::PassingFailure : Kind::LastingFailure;
}

} // namespace

AppDelegate::AppDelegate(GitHubEndpoints endpoints, GitHubClient::Timeouts timeouts, Clock *clock, QObject *parent)
    : AppDelegate(withFirstHost(endpoints), timeouts, clock, parent)
{
}

AppDelegate::AppDelegate(AccountList accounts, GitHubClient::Timeouts timeouts, Clock *clock, QObject *parent)
    : QObject(parent)
    , m_systemClock(clock ? nullptr : std::make_unique<SystemClock>())
    , m_clock(clock ? *clock : *m_systemClock)
    , m_timeouts(timeouts)
    , m_accounts(std::move(accounts))
{
    for (const Account &account : m_accounts.accounts())
        m_syncs.push_back(makeSync(account));
    m_notesTimer.setInterval(std::chrono::minutes(1));
    connect(&m_notesTimer, &QTimer::timeout, this, &AppDelegate::updateNotes);
}

AppDelegate::~AppDelegate()
{
    // Quit while the keyring was still clearing or removing: the token may be
    // gone or not, but what the user asked to forget does not wait on disk
    // for its answer.
    for (AccountSync *sync : m_syncs) {
        if (sync->scheduler().isClearing())
            sync->forgetSaved();
    }
    delete m_accountsWindow;
    delete m_panel;
}

AccountSync *AppDelegate::makeSync(const Account &account)
{
    auto *sync = new AccountSync(account, m_timeouts, m_clock, this);
    if (m_backOff)
        sync->scheduler().setBackOff(*m_backOff);
    connect(&sync->scheduler(), &SyncScheduler::syncRequested, this,
            [this, sync](quint64 generation) { startSync(sync, generation); });
    return sync;
}

AccountSync *AppDelegate::accountSync(const QString &accountId) const
{
    for (AccountSync *sync : m_syncs) {
        if (sync->account().id == accountId)
            return sync;
    }
    return nullptr;
}

const SyncScheduler &AppDelegate::scheduler() const
{
    if (!m_syncs.empty())
        return m_syncs.front()->scheduler();
    if (!m_idleScheduler)
        m_idleScheduler = std::make_unique<SyncScheduler>(m_clock);
    return *m_idleScheduler;
}

const CatalogueStatus &AppDelegate::catalogueStatus() const
{
    static const CatalogueStatus none;
    return m_syncs.empty() ? none : m_syncs.front()->status();
}

QUrl AppDelegate::tokenPageUrl() const
{
    return m_syncs.empty() ? tokenPageUrlFor(QStringLiteral("https://github.com"))
                           : m_syncs.front()->account().classicTokenPage();
}

void AppDelegate::setBackOff(std::chrono::milliseconds first)
{
    m_backOff = first;
    for (AccountSync *sync : m_syncs)
        sync->scheduler().setBackOff(first);
}

bool AppDelegate::anyToken() const
{
    return std::any_of(m_syncs.begin(), m_syncs.end(), [](const AccountSync *sync) { return sync->hasToken(); });
}

bool AppDelegate::anySyncing() const
{
    return std::any_of(m_syncs.begin(), m_syncs.end(),
                       [](const AccountSync *sync) { return sync->scheduler().isSyncing(); });
}

void AppDelegate::saveAccounts(bool userChange)
{
    // A list read from a file that could not be used is not saved over that
    // file for what a sync learnt, only for what the user changed.
    if (userChange)
        m_accounts.acceptAsSaved();
    else if (m_accounts.isFallback())
        return;
    static_cast<void>(m_accounts.save()); // save() logs a failure
}

void AppDelegate::rebuildCatalogue()
{
    QList<MergedCatalogue::Block> blocks;
    blocks.reserve(qsizetype(m_syncs.size()));
    QList<MergedCatalogue::Block> starred;
    for (const AccountSync *sync : m_syncs) {
        blocks.append({sync->account().id, sync->items()});
        if (preferences().includeStarred)
            starred.append({sync->account().id, sync->starred()});
    }
    m_vm.setSites(m_accounts.sites(), m_syncs.size() > 1);
    m_merged = MergedCatalogue::merge(MergedCatalogue::withStarred(blocks, starred));
    reshow();
}

void AppDelegate::reshow()
{
    m_vm.setCatalogue(ShownCatalogue(m_merged, preferences(), &m_recent.items(), now()));
}

void AppDelegate::noteOpened(const QUrl &url)
{
    if (m_recent.record(url.toString(QUrl::FullyEncoded), m_merged, now())) {
        // The panel closing after this open keeps its rows; it reorders at its next show.
        if (preferences().recentFirst && !(m_panel && m_panel->isVisible()))
            reshow();
        if (m_accountsWindow)
            m_accountsWindow->general()->setHasRecent(true);
    }
}

void AppDelegate::forgetRecent()
{
    m_recent.forget();
    reshow();
    if (m_accountsWindow)
        m_accountsWindow->general()->setHasRecent(false);
}

void AppDelegate::setPreferences(const Preferences &preferences)
{
    const Preferences before = m_accounts.preferences();
    if (preferences == before)
        return;
    m_accounts.setPreferences(preferences);
    // Not over a list that could not be read: a tick box must not replace
    // the accounts it stands for. The settings then last until the app ends.
    saveAccounts(false);
    m_recent.setRemembering(preferences.rememberRecent);
    // Only the starred lists change the merged catalogue; the rest is how it is shown.
    if (preferences.includeStarred != before.includeStarred) {
        for (AccountSync *sync : m_syncs) {
            if (preferences.includeStarred)
                sync->reloadStarred();
            else
                sync->forgetStarred();
        }
        rebuildCatalogue();
    } else {
        reshow();
    }
    updateInfo();
    if (m_accountsWindow) {
        m_accountsWindow->general()->setPreferences(preferences);
        m_accountsWindow->general()->setHasRecent(!m_recent.items().isEmpty());
    }
    // The starred lists come with each account's next sync: now.
    if (preferences.includeStarred && !before.includeStarred) {
        for (AccountSync *sync : m_syncs) {
            if (sync->hasToken())
                sync->scheduler().refresh();
        }
    }
}

QUrl AppDelegate::tokenPageUrlFor(const QString &webBase)
{
    Account account;
    account.webBase = webBase;
    return account.classicTokenPage();
}

QUrl AppDelegate::tokenSettingsUrlFor(const QString &webBase)
{
    Account account;
    account.webBase = webBase;
    return account.tokenSettingsPage();
}

void AppDelegate::launch()
{
    qApp->setWindowIcon(AppIcons::appIcon());

    m_status = std::make_unique<StatusMenu>(QString::fromUtf8(build::appId) + QStringLiteral("-symbolic"));
    connect(m_status.get(), &StatusMenu::searchRequested, this, [this] { showPanel(); });
    connect(m_status.get(), &StatusMenu::refreshRequested, this, &AppDelegate::refreshNowClicked);
    connect(m_status.get(), &StatusMenu::setTokenRequested, this, &AppDelegate::setTokenClicked);
    connect(m_status.get(), &StatusMenu::clearTokenRequested, this, &AppDelegate::clearTokenClicked);
    connect(m_status.get(), &StatusMenu::accountsRequested, this, &AppDelegate::showAccounts);
    connect(m_status.get(), &StatusMenu::checkForUpdatesRequested, this, &AppDelegate::checkForUpdatesClicked);
    connect(m_status.get(), &StatusMenu::setUpHotKeyRequested, this, &AppDelegate::setUpHotKeyClicked);
    connect(m_status.get(), &StatusMenu::quitRequested, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    m_status->showTrayIcon();
    PlasmaColours::follow(this, [this] {
        if (m_status)
            m_status->refreshIcon();
    });

    // The view model outlives nothing it calls: the panel belongs to this controller.
    m_vm.onClose = [self = QPointer<AppDelegate>(this)] {
        if (self)
            self->hidePanel();
    };
    m_vm.onPageOpened = [self = QPointer<AppDelegate>(this)](const QUrl &url) {
        if (self)
            self->noteOpened(url);
    };
    m_vm.onOpened = [self = QPointer<AppDelegate>(this)] {
        if (self && self->m_panel) {
            self->m_panel->afterHandOver([self] {
                if (self)
                    self->hidePanel();
            });
        }
    };
    // The panel has the keyboard when it copies, so every desktop takes it
    // (on Wayland a client without focus may not set the clipboard).
    m_vm.onCopy = [](const QString &text) { QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard); };
    m_vm.onNoteAction = [self = QPointer<AppDelegate>(this)](PanelNote::Action action) {
        if (!self)
            return;
        // After the click or key that asked: both change the notes, and with
        // them the link that is being handled.
        QMetaObject::invokeMethod(
            self.get(),
            [self, action] {
                if (action == PanelNote::Action::SetUpHotKey)
                    self->setUpHotKeyClicked();
                else if (action == PanelNote::Action::AskForHotKeyAgain)
                    self->askForHotKeyAgain();
                else if (action == PanelNote::Action::OpenAccounts)
                    self->showAccounts();
            },
            Qt::QueuedConnection);
    };
    // Presumed present until the keyring says otherwise (it answers within
    // milliseconds when it answers at all): a cached catalogue only exists
    // when a token does.
    m_vm.setHasToken(true);
    for (AccountSync *sync : m_syncs)
        sync->setHasToken(true);
    m_recent.start(preferences().rememberRecent, now());
    reloadCaches();
    updateInfo();
    registerHotKey();
    watchNetworkAndSleep();
    runLaunchSync();
}

void AppDelegate::watchNetworkAndSleep()
{
    // Back on the network or awake again: a failed or old catalogue is
    // refreshed at once rather than at the next timer, which does not count
    // the time asleep. Without a token there is nothing to refresh; the
    // notes' "… ago" is brought up to date either way.
    auto *network = new NetworkReturn(this);
    connect(network, &NetworkReturn::returned, this, [this] {
        for (AccountSync *sync : m_syncs) {
            if (sync->hasToken())
                sync->scheduler().networkReturned();
        }
        updateNotes();
    });
    auto *sleep = new ResumeFromSleep(this);
    connect(sleep, &ResumeFromSleep::resumed, this, [this] {
        for (AccountSync *sync : m_syncs) {
            if (sync->hasToken())
                sync->scheduler().resumed();
        }
        updateNotes();
    });
}

QCoro::Task<> AppDelegate::runLaunchSync()
{
    QPointer<AppDelegate> self(this);
    // On a worker thread: a keyring that hangs must not hold up the tray or the
    // panel. One that does not answer is not one without a token: the sync
    // then tries, and fails quietly, instead of asking for a new token.
    QStringList slots;
    for (const AccountSync *sync : m_syncs)
        slots << sync->account().keyringSlot();
    const auto ask = [slots] {
        QList<Keychain::Presence> found;
        for (const QString &slot : slots)
            found << Keychain::presence(slot);
        return found;
    };
    const QList<Keychain::Presence> presences = co_await QtConcurrent::run(ask);
    if (!self)
        co_return;
    // Accounts added or removed meanwhile are answered by their own set-up.
    for (qsizetype i = 0; i < slots.size(); ++i) {
        for (AccountSync *sync : m_syncs) {
            if (sync->account().keyringSlot() == slots.at(i))
                sync->setHasToken(presences.at(i) != Keychain::Presence::Absent);
        }
    }
    m_vm.setHasToken(anyToken());
    updateInfo();
    for (AccountSync *sync : m_syncs) {
        if (sync->hasToken())
            sync->scheduler().refresh();
    }
    if (!anyToken())
        promptToken(tr("Paste a GitHub token to begin."));
    for (AccountSync *sync : m_syncs)
        sync->scheduler().start();
}

void AppDelegate::reloadCaches()
{
    for (AccountSync *sync : m_syncs) {
        sync->reloadCache();
        if (preferences().includeStarred)
            sync->reloadStarred();
    }
    rebuildCatalogue();
}

void AppDelegate::registerHotKey()
{
    // Where the desktop's own shortcut already runs `velkarin --toggle` on the
    // combination, a grab or a portal binding of ours would be a second owner
    // (and Plasma's portal opens its settings on every bind). A backend chosen
    // by name (VELKARIN_HOTKEY_BACKEND) is used as it is.
    if (qEnvironmentVariableIsSet("VELKARIN_HOTKEY_BACKEND")) {
        grabHotKey();
        return;
    }
    if (CurrentDesktop::is(QStringLiteral("KDE"))) {
        KdeShortcut::query(QDBusConnection::sessionBus(), QString::fromUtf8(build::appId) + QStringLiteral(".desktop"),
                           this, [this](bool held) {
                               m_desktopHoldsHotKey = held;
                               if (held)
                                   showHotKeyState();
                               else
                                   grabHotKey();
                           });
        return;
    }
    if (CurrentDesktop::is(QStringLiteral("GNOME"))) {
        // Our own entry whose program is gone still takes the key in the shell,
        // so no other owner could have it: point it at this program.
        if (GnomeKeybinding::hasStaleEntry()) {
            const auto outcome = GnomeKeybinding::add(QCoreApplication::applicationFilePath());
            qInfo("Velkarin: the GNOME keyboard shortcut for Ctrl+Super+G ran a program that is gone; %s",
                  outcome.state == GnomeKeybinding::Outcome::State::Added ? "it runs this one now"
                                                                          : "it could not be changed");
        }
        if (GnomeKeybinding::isSetUp()) {
            m_desktopHoldsHotKey = true;
            showHotKeyState();
            return;
        }
    }
    grabHotKey();
}

void AppDelegate::grabHotKey()
{
    GlobalHotKey::create(
        Qt::Key_G, Qt::ControlModifier | Qt::MetaModifier,
        [self = QPointer<AppDelegate>(this)] {
            if (self)
                self->togglePanel();
        },
        this,
        [this](std::unique_ptr<GlobalHotKey> hotKey, HotKeyStatus status) {
            m_hotKeyAsking = false;
            // Set up as a GNOME custom keybinding while the desktop's dialog was
            // open: one owner of the combination, the keybinding.
            if (hotKey && CurrentDesktop::is(QStringLiteral("GNOME")) && GnomeKeybinding::isSetUp()) {
                hotKey.reset();
                m_desktopHoldsHotKey = true;
            }
            m_hotKey = std::move(hotKey);
            m_hotKeyDeclined = status.isDeclined() && !m_desktopHoldsHotKey;
            // GNOME before 48 has no global-shortcut portal, and on 48 the user
            // may cancel its dialog; both keep custom keybindings.
            m_offerHotKeySetup = !m_hotKey && !m_desktopHoldsHotKey && CurrentDesktop::is(QStringLiteral("GNOME"))
                && GnomeKeybinding::isAvailable();
            showHotKeyState();
        },
        tr("Show or hide the Velkarin search panel"),
        [this] {
            m_hotKeyAsking = true;
            showHotKeyState();
        });
}

void AppDelegate::showHotKeyState()
{
    if (m_status) {
        m_status->setHotKeySetupOffered(m_offerHotKeySetup);
        const bool bound = m_hotKey || m_desktopHoldsHotKey;
        m_status->setHotKeyText(bound ? HotKeyText::forDesktop(Qt::Key_G, Qt::ControlModifier | Qt::MetaModifier)
                                      : QString());
    }
    updateNotes();
}

void AppDelegate::askForHotKeyAgain()
{
    if (m_hotKey || m_hotKeyAsking || m_desktopHoldsHotKey)
        return;
    // The desktop's dialog needs the keyboard.
    hidePanel();
    m_hotKeyDeclined = false;
    m_offerHotKeySetup = false;
    showHotKeyState();
    grabHotKey();
}

void AppDelegate::setUpHotKeyClicked()
{
    // Never a second owner of the combination beside our own binding.
    if (m_hotKey || m_hotKeyAsking)
        return;
    hidePanel();
    const GnomeKeybinding::Outcome outcome = GnomeKeybinding::add(QCoreApplication::applicationFilePath());
    using State = GnomeKeybinding::Outcome::State;
    const bool done = outcome.state == State::Added || outcome.state == State::AlreadySet;
    if (done) {
        m_offerHotKeySetup = false;
        m_hotKeyDeclined = false;
        m_desktopHoldsHotKey = true;
        showHotKeyState();
    }
    auto *box = new QMessageBox(done ? QMessageBox::Information : QMessageBox::Warning, tr("Velkarin"),
                                done ? tr("Ctrl+Super+G now shows the search panel.")
                                     : tr("Ctrl+Super+G was not set up."),
                                QMessageBox::Ok);
    switch (outcome.state) {
    case State::Added:
        box->setInformativeText(tr("It is a custom shortcut in GNOME's Settings → Keyboard → Keyboard Shortcuts, "
                                   "where you can change or remove it."));
        break;
    case State::AlreadySet:
        box->setInformativeText(tr("A custom shortcut in GNOME's keyboard settings already runs "
                                   "`velkarin --toggle`; nothing was changed."));
        break;
    case State::Taken:
        box->setInformativeText(tr("The combination already does “%1” in GNOME's keyboard settings. Free it there, "
                                   "or add a custom shortcut with another key that runs `velkarin --toggle`.")
                                    .arg(outcome.takenBy));
        break;
    case State::Unavailable:
        box->setInformativeText(tr("This desktop has no GNOME keyboard settings. Bind `velkarin --toggle` to a key "
                                   "in its own shortcut settings."));
        break;
    }
    // What holds the combination is named by the user's settings: shown as text, never markup.
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    DialogLook::apply(box);
    box->open();
}

bool AppDelegate::refresh()
{
    bool any = false;
    for (AccountSync *sync : m_syncs) {
        if (sync->scheduler().refresh() != SyncScheduler::Asked::Held)
            any = true;
    }
    if (!any)
        updateNotes();
    return any;
}

void AppDelegate::refreshUnlessRunning()
{
    for (AccountSync *sync : m_syncs)
        sync->scheduler().refreshUnlessRunning();
}

void AppDelegate::refreshNowClicked()
{
    if (refresh() || !m_status)
        return;
    for (AccountSync *sync : m_syncs) {
        if (const QString note = sync->status().limitNote(now()); !note.isEmpty()) {
            m_status->notify(note);
            return;
        }
    }
}

void AppDelegate::startSync(AccountSync *sync, quint64 generation)
{
    sync->status().setRefreshing(true);
    updateNotes();
    runRefresh(sync, generation);
}

void AppDelegate::syncEnded(AccountSync *sync, quint64 generation, SyncScheduler::Outcome outcome)
{
    // The next sync may start from here.
    sync->scheduler().finished(generation, outcome);
    sync->status().setRefreshing(sync->scheduler().isSyncing());
}

QCoro::Task<> AppDelegate::runRefresh(QPointer<AccountSync> sync, quint64 generation)
{
    QPointer<AppDelegate> self(this);
    // Save and Clear move the token on a generation; what a sync under an
    // older token brings back, success or failure, touches nothing, and it
    // stops before its next request or its save. A removed account's sync
    // stops the same way.
    const auto current = [self, sync, generation] {
        return self && sync && !sync->isRetired() && sync->scheduler().isCurrent(generation);
    };
    std::optional<SyncResult> synced;
    std::exception_ptr error;
    sync->beginRun();
    try {
        synced = co_await sync->client().sync(sync->target(preferences().includeStarred), current);
    } catch (...) {
        error = std::current_exception();
    }
    if (!sync)
        co_return;
    // Removed while it ran: nothing of it is shown, and it can go now.
    const bool retired = sync->isRetired();
    sync->endRun();
    if (!self || retired)
        co_return;
    using Outcome = SyncScheduler::Outcome;
    if (!current()) {
        sync->status().setRefreshing(sync->scheduler().isSyncing());
        updateNotes();
        Q_EMIT refreshFinished();
        co_return;
    }
    if (synced) {
        sync->setHasToken(true);
        m_vm.setHasToken(true);
        if (!synced->identity.login.isEmpty() && synced->identity.login != sync->account().login) {
            Account account = sync->account();
            account.login = synced->identity.login;
            sync->setAccount(account);
            m_accounts.replace(account);
            saveAccounts();
        }
        sync->setIdentity(synced->identity);
        sync->status().setIdentity(synced->identity);
        sync->setItems(std::move(synced->items));
        // Starred repositories turned off while it ran: what it saved of them goes too.
        if (synced->starred && preferences().includeStarred)
            sync->setStarred(std::move(*synced->starred));
        else if (synced->starred)
            sync->forgetStarred();
        sync->noteCacheWritten();
        rebuildCatalogue();
        sync->status().synced(std::move(synced->gaps), now());
        syncEnded(sync, generation, Outcome{Outcome::Kind::Synced});
        updateInfo();
        releaseFreedMemory();
        Q_EMIT refreshFinished();
        co_return;
    }
    const SyncFailure failure = SyncFailure::from(error);
    if (failure.kind() == SyncFailure::Kind::NoToken) {
        sync->setHasToken(false);
        m_vm.setHasToken(anyToken());
        syncEnded(sync, generation, Outcome{Outcome::Kind::LastingFailure});
        updateInfo();
        Q_EMIT refreshFinished();
        co_return;
    }
    // The catalogue stays as it was; the notes say why it is not fresh. A
    // locked or silent keyring is not a missing token: the next sync asks again.
    if (m_syncs.size() > 1)
        qCWarning(lcGitHub, "Velkarin: refresh failed for %s: %s",
                  qUtf8Printable(m_accounts.labels().value(sync->account().id)), qUtf8Printable(failure.logLine()));
    else
        qCWarning(lcGitHub, "Velkarin: refresh failed: %s", qUtf8Printable(failure.logLine()));
    if (failure.kind() == SyncFailure::Kind::RateLimited) {
        syncEnded(sync, generation, Outcome::rateLimited(failure.wait()));
        // Repeated limits wait longer than GitHub named: the note gives the scheduler's time.
        const QDateTime until = sync->scheduler().limitedUntil();
        const auto wait = until.isValid() ? std::chrono::ceil<std::chrono::seconds>(
                                                std::chrono::milliseconds(now().msecsTo(until)))
                                          : failure.wait();
        sync->status().failed(SyncFailure::rateLimited(failure.httpStatus(), wait), now());
    } else {
        sync->status().failed(failure, now());
        syncEnded(sync, generation, Outcome{outcomeKind(failure)});
    }
    if (failure.kind() == SyncFailure::Kind::Unauthorized) {
        // The same token would be refused again: only a new one is worth a sync.
        updateInfo();
        Q_EMIT refreshFinished();
        promptTokenFor(sync->account(),
                       failure.expired() ? tr("The token has expired.") : tr("Token invalid or expired."), false);
        co_return;
    }
    updateInfo();
    Q_EMIT refreshFinished();
}

void AppDelegate::updateInfo()
{
    if (!m_status)
        return;
    if (!anyToken()) {
        m_status->setStatusLine(m_syncs.empty() ? tr("No account") : tr("No token set"));
    } else {
        qsizetype repos = 0, orgs = 0;
        for (const Item &item : std::as_const(m_merged))
            ++(item.kind() == Kind::Repo ? repos : orgs);
        QString line = counted("AppDelegate", QT_TRANSLATE_NOOP("AppDelegate", "%n repo"),
                               QT_TRANSLATE_NOOP("AppDelegate", "%n repos"), repos)
            + QStringLiteral(" · ")
            + counted("AppDelegate", QT_TRANSLATE_NOOP("AppDelegate", "%n org"),
                      QT_TRANSLATE_NOOP("AppDelegate", "%n orgs"), orgs);
        if (const qsizetype hidden = m_vm.shown().hiddenCount())
            line += QStringLiteral(" · ") + tr("%1 hidden").arg(hidden);
        m_status->setStatusLine(line);
    }
    updateNotes();
}

void AppDelegate::updateNotes()
{
    const QDateTime now = this->now();
    const bool several = m_syncs.size() > 1;
    const QHash<QString, QString> labels = m_accounts.labels();
    bool failing = false;
    QList<PanelNote> notes;
    QString tip;
    for (AccountSync *sync : m_syncs) {
        const CatalogueStatus &status = sync->status();
        failing = failing || status.failure();
        // With several accounts each note says whose it is.
        const QString prefix = several ? labels.value(sync->account().id) + QStringLiteral(": ") : QString();
        for (const CatalogueStatus::Note &note : status.notes(now)) {
            PanelNote panelNote{prefix + note.text, note.link, note.linkText};
            if (note.kind == CatalogueStatus::Note::Kind::SingleSignOn && panelNote.link.isEmpty()) {
                panelNote.link = sync->account().tokenSettingsPage();
                panelNote.linkText = tr("Authorise the token…");
            }
            if (note.opensAccounts) {
                panelNote.action = PanelNote::Action::OpenAccounts;
                if (panelNote.linkText.isEmpty())
                    panelNote.linkText = tr("Replace…");
            }
            notes.append(panelNote);
        }
        if (m_status && !several)
            tip = status.toolTip(m_status->statusLine(), now);
        else if (m_status) {
            // Each account's own line after the counts: "host — what its last refresh said".
            const QString own = status.toolTip(labels.value(sync->account().id), now);
            tip += u'\n' + own.mid(own.indexOf(QStringLiteral(" — ")) + 3);
        }
    }
    if (m_status) {
        if (m_syncs.empty())
            tip = QStringLiteral("Velkarin — ") + m_status->statusLine();
        else if (several)
            tip.prepend(QStringLiteral("Velkarin — ") + m_status->statusLine());
        m_status->setToolTip(tip);
    }
    if (m_hotKeyAsking)
        notes.append({tr("Ctrl+Super+G: waiting for your answer in the desktop's dialog."), {}, {}});
    if (m_hotKeyDeclined) {
        notes.append({tr("Ctrl+Super+G was not added in the desktop's dialog."), {}, tr("Ask again…"),
                      PanelNote::Action::AskForHotKeyAgain});
    }
    if (m_offerHotKeySetup) {
        notes.append({m_hotKeyDeclined ? tr("A GNOME keyboard shortcut can run Velkarin instead.")
                                       : tr("Ctrl+Super+G does not reach Velkarin on this desktop yet."),
                      {}, tr("Set up Ctrl+Super+G…"), PanelNote::Action::SetUpHotKey});
    }
    m_vm.setNotes(std::move(notes));
    if (failing && !m_notesTimer.isActive())
        m_notesTimer.start();
    else if (!failing)
        m_notesTimer.stop();
    updateAccountsWindow();
}

void AppDelegate::promptToken(const QString &message)
{
    if (AccountSync *first = firstSync()) {
        promptTokenFor(first->account(), message, false);
        return;
    }
    // No account left: the prompt adds github.com again.
    const AccountHost::Parsed host = AccountHost::parse(AccountHost::Kind::GitHubCom, {});
    Account account{m_accounts.newId(true), host.endpoints->apiBase(), host.endpoints->webBase(), {}, {}, {}};
    promptTokenFor(account, message, true);
}

void AppDelegate::promptTokenFor(Account account, const QString &message, bool adding)
{
    // One prompt at a time: refreshes that fail while it is open must not stack more.
    if (m_prompting)
        return;
    m_prompting = true;
    QPointer<AppDelegate> self(this);
    auto done = qScopeGuard([self] {
        if (self)
            self->m_prompting = false;
    });
    // Whether the GitHub CLI is signed in to this host: offered, and asked for
    // its token only on a click. Events run meanwhile, as under the prompt.
    std::optional<QString> ghLogin;
    if (GhCli::isInstalled())
        ghLogin = QCoro::waitFor(GhCli::login(account.cliHost()));
    if (!self)
        return;

    const QString slot = account.keyringSlot();
    const QString label = QStringLiteral("Velkarin: GitHub token for %1").arg(account.hostLabel());
    TokenPrompt::Context context{account.hostLabel(), adding ? QString() : account.login,
                                 account.classicTokenPage(), account.fineGrainedTokenPage(), ghLogin};
    TokenPrompt prompt(
        message, context,
        [this, slot, label](const QString &token) {
            // Off the GUI thread: the keyring may show its unlock prompt and wait for the user.
            return QtConcurrent::run([token, slot, label] {
                       return Keychain::set(token, Keychain::Unlock::Ask, slot, label);
                   })
                .then(this, &promptOutcome);
        },
        [this, slot, label, host = account.cliHost()]() {
            auto given = std::make_shared<bool>(true);
            return storeCliToken(host, slot, label, given).then(this, [given, host](Keychain::StoreOutcome outcome) {
                if (!*given)
                    return TokenPrompt::StoreOutcome{TokenPrompt::StoreOutcome::State::Failed,
                                                     tr("the GitHub CLI gave no token for %1 (is `gh auth login` "
                                                        "done for it?).")
                                                         .arg(host)};
                return promptOutcome(outcome);
            });
        },
        [](const QUrl &url) { ExternalProgram::openUrl(url); });
    prompt.setWindowIcon(AppIcons::appIcon());
    if (m_status)
        prompt.addAction(m_status->quitAction());
    hidePanel();
    m_prompt = &prompt;
    prompt.exec();
    m_prompt = nullptr;
    if (!self || !prompt.stored())
        return;
    const bool fromCli = prompt.usedGitHubCli();
    account.source = fromCli ? Account::Source::GitHubCli : Account::Source::Pasted;
    if (fromCli && ghLogin)
        account.login = *ghLogin;
    AccountSync *sync = accountSync(account.id);
    if (adding && !sync) {
        m_accounts.append(account);
        saveAccounts(true);
        sync = makeSync(account);
        m_syncs.push_back(sync);
        sync->reloadCache();
        rebuildCatalogue();
        sync->scheduler().start();
    } else if (sync) {
        Account updated = sync->account();
        updated.source = account.source;
        // Another token may be another login's: learnt again from GitHub.
        updated.login = fromCli && ghLogin ? *ghLogin : QString();
        sync->setAccount(updated);
        m_accounts.replace(updated);
        saveAccounts(true);
    } else {
        // Removed while its prompt was open: the token just stored belongs to no account.
        const auto clear = [slot] { static_cast<void>(Keychain::clear(Keychain::Unlock::DontAsk, slot)); };
        static_cast<void>(QtConcurrent::run(clear));
    }
    if (!sync)
        return;
    sync->setHasToken(true);
    m_vm.setHasToken(true);
    updateInfo();
    // None of the old token's waits; its sync, if one runs, stops before its next request.
    sync->scheduler().newToken();
}

void AppDelegate::setTokenClicked()
{
    // A token stored while the keyring is still clearing could be the one it
    // clears: the prompt opens once the clear has ended.
    if (firstSync() && firstSync()->scheduler().isClearing()) {
        m_promptAfterClear = true;
        return;
    }
    promptToken(firstSync() ? tr("Paste a new token for %1.").arg(firstSync()->account().hostLabel())
                            : tr("Paste a GitHub token to begin."));
}

void AppDelegate::clearTokenClicked()
{
    // The prompt open may be storing a token at this moment; it is the answer.
    if (bringPromptForward())
        return;
    runClearToken();
}

QCoro::Task<Keychain::ClearOutcome> AppDelegate::clearKeyringItem(QPointer<AccountSync> sync)
{
    // Until the keyring has answered, no sync of the account starts (one would
    // read the token being cleared), and none under way may touch its
    // catalogue or its cache.
    sync->scheduler().beginClear();
    sync->status().setRefreshing(false);
    updateNotes();
    const QString slot = sync->account().keyringSlot();
    const auto clear = [hook = m_keyringClear, slot] {
        return hook ? hook() : Keychain::clear(Keychain::Unlock::Ask, slot);
    };
    const Keychain::ClearOutcome outcome = co_await QtConcurrent::run(clear);
    // Nothing can write them any more: no sync started during the clear, and
    // those from before it stop before their save.
    if (outcome == Keychain::ClearOutcome::Cleared && sync)
        sync->forgetSaved();
    co_return outcome;
}

QCoro::Task<> AppDelegate::runClearToken()
{
    QPointer<AccountSync> sync = firstSync();
    // The clear under way answers this click too.
    if (!sync || sync->scheduler().isClearing())
        co_return;
    QPointer<AppDelegate> self(this);
    const Keychain::ClearOutcome outcome = co_await clearKeyringItem(sync);
    if (!self || !sync)
        co_return;
    if (outcome != Keychain::ClearOutcome::Cleared) {
        // The token is still stored: saying it was cleared would be untrue.
        warn(tr("The GitHub token was not cleared."),
             outcome == Keychain::ClearOutcome::Locked
                 ? tr("The keyring stayed locked. Unlock it when asked, then try again.")
                 : tr("The keyring (Secret Service) did not answer."));
        // What was asked for meanwhile runs now.
        sync->scheduler().endClear(false);
        Q_EMIT tokenCleared(false);
        promptIfAskedDuringClear();
        co_return;
    }
    sync->setHasToken(false);
    sync->setItems({});
    sync->status().reset();
    m_vm.setHasToken(anyToken());
    rebuildCatalogue();
    updateInfo();
    sync->scheduler().endClear(true);
    Q_EMIT tokenCleared(true);
    promptIfAskedDuringClear();
}

void AppDelegate::promptIfAskedDuringClear()
{
    if (std::exchange(m_promptAfterClear, false))
        QTimer::singleShot(0, this, &AppDelegate::setTokenClicked);
}

void AppDelegate::checkForUpdatesClicked()
{
    runUpdateCheck();
}

QCoro::Task<> AppDelegate::runUpdateCheck()
{
    QPointer<AppDelegate> self(this);
    const UpdateCheck::Outcome outcome = co_await UpdateCheck::run(
        m_updateNetwork, QUrl(QString::fromUtf8(build::releaseFeedUrl)), QString::fromUtf8(build::version));
    if (!self)
        co_return;
    QMessageBox *box = UpdateDialog::create(outcome, QString::fromUtf8(build::version),
                                            [](const QUrl &page) { ExternalProgram::openUrl(page); });
    box->setIconPixmap(AppIcons::appIcon().pixmap(64));
    DialogLook::apply(box);
    box->open();
}

void AppDelegate::buildPanel()
{
    m_view = new SearchView(&m_vm);
    m_panel = new SearchPanel(m_view);
    if (m_status) {
        m_view->setContextMenu(m_status->menu());
        connect(m_status->menu(), &QMenu::aboutToHide, m_panel, &SearchPanel::popupClosed);
        // Quitting works from every window of ours.
        m_panel->addAction(m_status->quitAction());
    }
    connect(m_view, &SearchView::popupClosed, m_panel, &SearchPanel::popupClosed);
    connect(m_panel, &SearchPanel::resigned, this, &AppDelegate::hidePanel);
}

bool AppDelegate::bringPromptForward()
{
    // While the token prompt is open, the panel would cover it and typed keys
    // would go into a field the user cannot see.
    if (!m_prompt)
        return false;
    m_prompt->raise();
    m_prompt->activateWindow();
    return true;
}

void AppDelegate::showPanel(const QString &query)
{
    if (bringPromptForward())
        return;
    const bool first = !m_panel;
    if (first)
        buildPanel();
    m_panel->setClippedToShape(!Compositor::isActive());
    // Another instance (another session of the same user) may have synced meanwhile.
    if (std::any_of(m_syncs.begin(), m_syncs.end(), [](const AccountSync *sync) { return sync->cacheChanged(); }))
        reloadCaches();
    else if (preferences().recentFirst)
        reshow(); // how recent "recently" is moves on between showings
    updateNotes();
    m_vm.setQuery(query);
    m_vm.setFocusTick(m_vm.focusTick() + 1);
    m_panel->present();
    // Building and first painting the panel frees much of what it allocated
    // (font and style set-up, icon rendering); hand that back once it has painted.
    if (first)
        QTimer::singleShot(std::chrono::seconds(1), this, [] { releaseFreedMemory(); });
}

void AppDelegate::togglePanel()
{
    if (bringPromptForward())
        return;
    if (m_panel && m_panel->isVisible())
        hidePanel();
    else
        showPanel();
}

void AppDelegate::hidePanel()
{
    if (m_panel)
        m_panel->hide();
}

AccountsWindow *AppDelegate::accountsWindow() const
{
    return m_accountsWindow;
}

void AppDelegate::showAccounts()
{
    if (bringPromptForward())
        return;
    hidePanel();
    if (!m_accountsWindow) {
        m_accountsWindow = new AccountsWindow;
        m_accountsWindow->setWindowIcon(AppIcons::appIcon());
        if (m_status)
            m_accountsWindow->addAction(m_status->quitAction());
        connect(m_accountsWindow, &AccountsWindow::addRequested, this, [this] { askHostAndAdd(); });
        connect(m_accountsWindow, &AccountsWindow::replaceTokenRequested, this, &AppDelegate::replaceToken);
        connect(m_accountsWindow, &AccountsWindow::removeRequested, this, &AppDelegate::removeAccount);
        connect(m_accountsWindow, &AccountsWindow::moveRequested, this, &AppDelegate::moveAccount);
        connect(m_accountsWindow->general(), &GeneralSettings::preferencesChanged, this, &AppDelegate::setPreferences);
        connect(m_accountsWindow->general(), &GeneralSettings::forgetRecentRequested, this, &AppDelegate::forgetRecent);
        m_accountsWindow->general()->setPreferences(preferences());
        m_accountsWindow->general()->setHasRecent(!m_recent.items().isEmpty());
    }
    m_accountsWindow->present();
    updateAccountsWindow();
}

void AppDelegate::askHostAndAdd()
{
    if (bringPromptForward())
        return;
    const auto kindOf = [](int choice) {
        return choice == HostPrompt::EnterpriseServer ? AccountHost::Kind::EnterpriseServer
            : choice == HostPrompt::DataResidency     ? AccountHost::Kind::DataResidency
                                                      : AccountHost::Kind::GitHubCom;
    };
    HostPrompt prompt([kindOf](const QString &typed, int choice) {
        return AccountHost::parse(kindOf(choice), typed).refusal;
    }, m_accountsWindow);
    prompt.setWindowIcon(AppIcons::appIcon());
    if (prompt.exec() != QDialog::Accepted)
        return;
    const AccountHost::Parsed host = AccountHost::parse(kindOf(prompt.choice()), prompt.typed());
    if (host.endpoints)
        addAccount(*host.endpoints);
}

void AppDelegate::updateAccountsWindow()
{
    // Counted again on every note change (each panel show): only while it is shown.
    if (!m_accountsWindow || !m_accountsWindow->isVisible())
        return;
    const QDateTime now = this->now();
    QList<AccountRow> rows;
    for (const AccountSync *sync : m_syncs) {
        const Account &account = sync->account();
        const CatalogueStatus &status = sync->status();
        AccountRow row;
        row.id = account.id;
        row.host = account.hostLabel();
        row.login = account.login;
        row.kind = account.source == Account::Source::GitHubCli ? tr("GitHub CLI sign-in")
                                                                : tokenKindName(sync->identity().kind);
        if (const auto &expires = sync->identity().expiresAt) {
            const QString date = QLocale().toString(expires->toLocalTime().date(), QLocale::ShortFormat);
            row.expiry = *expires <= now ? tr("expired %1").arg(date) : tr("expires %1").arg(date);
            row.expiringSoon = now.secsTo(*expires) < 7 * 24 * 3600;
        }
        if (!sync->hasToken()) {
            row.state = tr("No token");
            row.failing = true;
        } else if (status.refreshing()) {
            row.state = tr("Refreshing…");
        } else if (status.failure()) {
            row.state = tr("Failed: %1").arg(status.failure()->reason());
            row.failing = true;
        } else if (status.catalogueTime()) {
            qsizetype repos = 0;
            for (const Item &item : sync->items())
                repos += item.kind() == Kind::Repo ? 1 : 0;
            row.state = tr("Synced %1 — %2").arg(RelTime::ago(*status.catalogueTime(), now),
                                                 counted("AppDelegate", QT_TRANSLATE_NOOP("AppDelegate", "%n repo"),
                                                         QT_TRANSLATE_NOOP("AppDelegate", "%n repos"), repos));
        } else {
            row.state = tr("Not synced yet");
        }
        rows.append(row);
    }
    m_accountsWindow->setRows(rows);
    const AccountSync *fromEnvironment = accountSync(m_accounts.environmentAccount());
    m_accountsWindow->setEnvironmentNote(
        fromEnvironment ? tr("The host of %1 is set by VELKARIN_GITHUB_API_URL and VELKARIN_GITHUB_WEB_URL.")
                              .arg(m_accounts.labels().value(fromEnvironment->account().id))
                        : QString());
}

void AppDelegate::addAccount(const GitHubEndpoints &endpoints)
{
    const bool gitHubCom = endpoints.apiBase() == AccountHost::parse(AccountHost::Kind::GitHubCom, {}).endpoints->apiBase();
    const Account account{m_accounts.newId(gitHubCom), endpoints.apiBase(), endpoints.webBase(), {}, {}, {}};
    promptTokenFor(account, tr("Paste a token for %1.").arg(account.hostLabel()), true);
}

void AppDelegate::replaceToken(const QString &accountId)
{
    const AccountSync *sync = accountSync(accountId);
    // A token stored while the account's item is being removed would outlive it.
    if (sync && sync->scheduler().isClearing())
        return;
    if (sync) {
        const Account &account = sync->account();
        promptTokenFor(account,
                       account.login.isEmpty() ? tr("Paste a new token for %1.").arg(account.hostLabel())
                                               : tr("Paste a new token for %1 on %2.").arg(account.login,
                                                                                          account.hostLabel()),
                       false);
    }
}

void AppDelegate::moveAccount(const QString &accountId, int delta)
{
    if (!m_accounts.move(accountId, delta))
        return;
    saveAccounts(true);
    std::vector<AccountSync *> ordered;
    for (const Account &account : m_accounts.accounts())
        ordered.push_back(accountSync(account.id));
    m_syncs = std::move(ordered);
    rebuildCatalogue();
    updateInfo();
}

void AppDelegate::removeAccount(const QString &accountId)
{
    // A prompt open (or about to open) may be storing a token for it.
    if (bringPromptForward() || m_prompting)
        return;
    runRemoveAccount(accountId);
}

QCoro::Task<> AppDelegate::runRemoveAccount(QString accountId)
{
    QPointer<AccountSync> sync = accountSync(accountId);
    if (!sync || sync->scheduler().isClearing())
        co_return;
    QPointer<AppDelegate> self(this);
    const Keychain::ClearOutcome outcome = co_await clearKeyringItem(sync);
    if (!self || !sync)
        co_return;
    if (outcome != Keychain::ClearOutcome::Cleared) {
        // The token is still stored: the account stays, saying so.
        warn(tr("The account was not removed."),
             outcome == Keychain::ClearOutcome::Locked
                 ? tr("The keyring stayed locked, so its token is still there. Unlock it when asked, then try again.")
                 : tr("The keyring did not answer, so its token may still be there."));
        sync->scheduler().endClear(false);
        Q_EMIT accountRemoved(accountId, false);
        co_return;
    }
    m_accounts.remove(accountId);
    saveAccounts(true);
    m_syncs.erase(std::remove(m_syncs.begin(), m_syncs.end(), sync.get()), m_syncs.end());
    // A sync still under way stops before its save; it is deleted when it ends.
    sync->retire();
    m_vm.setHasToken(anyToken());
    rebuildCatalogue();
    updateInfo();
    Q_EMIT accountRemoved(accountId, true);
}

} // namespace velkarin
