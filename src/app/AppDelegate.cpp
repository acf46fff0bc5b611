#include "app/AppDelegate.h"

#include "app/UpdateCheck.h"
#include "app/UpdateDialog.h"
#include "BuildConfig.h"
#include "core/Cache.h"
#include "core/Logging.h"
#include "core/Plural.h"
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
#include "ui/AppIcons.h"
#include "ui/DialogLook.h"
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

// The saved catalogue and its pages' ETags: the cache file is removed (emptied
// when it cannot be), and the ETags with it.
void forgetSavedCatalogue()
{
    if (!QFile::remove(Cache::filePath()) && Cache::stamp())
        static_cast<void>(Cache::save({})); // save() logs a failure
    PageValidators::remove();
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
    : QObject(parent)
    , m_systemClock(clock ? nullptr : std::make_unique<SystemClock>())
    , m_clock(clock ? *clock : *m_systemClock)
    , m_scheduler(m_clock)
    , m_client(std::move(endpoints), timeouts)
    , m_tokenPageUrl(tokenPageUrlFor(m_client.endpoints().webBase()))
    , m_keyringClear([] { return Keychain::clear(Keychain::Unlock::Ask); })
{
    connect(&m_scheduler, &SyncScheduler::syncRequested, this, &AppDelegate::startSync);
    m_notesTimer.setInterval(std::chrono::minutes(1));
    connect(&m_notesTimer, &QTimer::timeout, this, &AppDelegate::updateNotes);
}

AppDelegate::~AppDelegate()
{
    // Quit while the keyring was still clearing: the token may be gone or not,
    // but what the user asked to forget does not wait on disk for its answer.
    if (m_scheduler.isClearing())
        forgetSavedCatalogue();
    delete m_panel;
}

QUrl AppDelegate::tokenPageUrlFor(const QString &webBase)
{
    QUrl url(webBase + QStringLiteral("/settings/tokens/new"));
    url.setQuery(QStringLiteral("scopes=repo,read:org&description=Velkarin"));
    return url;
}

QUrl AppDelegate::tokenSettingsUrlFor(const QString &webBase)
{
    return QUrl(webBase + QStringLiteral("/settings/tokens"));
}

void AppDelegate::launch()
{
    qApp->setWindowIcon(AppIcons::appIcon());

    m_status = std::make_unique<StatusMenu>(QString::fromUtf8(build::appId) + QStringLiteral("-symbolic"));
    connect(m_status.get(), &StatusMenu::searchRequested, this, [this] { showPanel(); });
    connect(m_status.get(), &StatusMenu::refreshRequested, this, &AppDelegate::refreshNowClicked);
    connect(m_status.get(), &StatusMenu::setTokenRequested, this, &AppDelegate::setTokenClicked);
    connect(m_status.get(), &StatusMenu::clearTokenRequested, this, &AppDelegate::clearTokenClicked);
    connect(m_status.get(), &StatusMenu::checkForUpdatesRequested, this, &AppDelegate::checkForUpdatesClicked);
    connect(m_status.get(), &StatusMenu::setUpHotKeyRequested, this, &AppDelegate::setUpHotKeyClicked);
    connect(m_status.get(), &StatusMenu::quitRequested, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    m_status->showTrayIcon();
    PlasmaColours::follow(this, [this] {
        if (m_status)
            m_status->refreshIcon();
    });

    // The view model outlives nothing it calls: the panel belongs to this controller.
    m_vm.setWebBase(QUrl(m_client.endpoints().webBase()));
    m_vm.onClose = [self = QPointer<AppDelegate>(this)] {
        if (self)
            self->hidePanel();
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
            },
            Qt::QueuedConnection);
    };
    // Presumed present until the keyring says otherwise (it answers within
    // milliseconds when it answers at all): a cached catalogue only exists
    // when a token does.
    m_vm.setHasToken(true);
    reloadCache();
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
        if (m_vm.hasToken())
            m_scheduler.networkReturned();
        updateNotes();
    });
    auto *sleep = new ResumeFromSleep(this);
    connect(sleep, &ResumeFromSleep::resumed, this, [this] {
        if (m_vm.hasToken())
            m_scheduler.resumed();
        updateNotes();
    });
}

QCoro::Task<> AppDelegate::runLaunchSync()
{
    QPointer<AppDelegate> self(this);
    // On a worker thread: a keyring that hangs must not hold up the tray or the
    // panel. One that does not answer is not one without a token: the sync
    // then tries, and fails quietly, instead of asking for a new token.
    const Keychain::Presence presence = co_await QtConcurrent::run(&Keychain::presence);
    if (!self)
        co_return;
    const bool hasToken = presence != Keychain::Presence::Absent;
    m_vm.setHasToken(hasToken);
    updateInfo();
    if (hasToken)
        refresh();
    else
        promptToken(tr("Paste a GitHub token to begin."));
    m_scheduler.start();
}

void AppDelegate::reloadCache()
{
    // Taken first: a write during the read shows as a change at the next look.
    m_cacheStamp = Cache::stamp();
    Cache::Loaded cache = Cache::read();
    if (cache.state == Cache::Loaded::State::Unusable)
        qCWarning(lcCache, "Velkarin: the saved catalogue is not used (%s); the next sync replaces it",
                  qUtf8Printable(cache.problem));
    m_vm.setItems(std::move(cache.items));
    if (!m_vm.all().isEmpty() && m_cacheStamp) {
        m_catalogue.setCatalogueTime(m_cacheStamp->modified());
        m_scheduler.setCatalogueTime(m_cacheStamp->modified());
    }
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
    if (m_scheduler.refresh() != SyncScheduler::Asked::Held)
        return true;
    updateNotes();
    return false;
}

void AppDelegate::refreshUnlessRunning()
{
    m_scheduler.refreshUnlessRunning();
}

void AppDelegate::refreshNowClicked()
{
    if (refresh() || !m_status)
        return;
    m_status->notify(m_catalogue.limitNote(now()));
}

void AppDelegate::startSync(quint64 generation)
{
    m_catalogue.setRefreshing(true);
    updateNotes();
    runRefresh(generation);
}

void AppDelegate::syncEnded(quint64 generation, SyncScheduler::Outcome outcome)
{
    // The next sync may start from here.
    m_scheduler.finished(generation, outcome);
    m_catalogue.setRefreshing(m_scheduler.isSyncing());
}

QCoro::Task<> AppDelegate::runRefresh(quint64 generation)
{
    QPointer<AppDelegate> self(this);
    // Save and Clear move the token on a generation; what a sync under an
    // older token brings back, success or failure, touches nothing, and it
    // stops before its next request or its save.
    const auto current = [self, generation] { return self && self->m_scheduler.isCurrent(generation); };
    std::optional<SyncResult> synced;
    std::exception_ptr error;
    try {
        synced = co_await m_client.sync(current);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    using Outcome = SyncScheduler::Outcome;
    if (!current()) {
        m_catalogue.setRefreshing(m_scheduler.isSyncing());
        updateNotes();
        Q_EMIT refreshFinished();
        co_return;
    }
    if (synced) {
        m_vm.setHasToken(true);
        m_vm.setItems(std::move(synced->items));
        // The sync has just saved this catalogue: the file holds nothing newer.
        m_cacheStamp = Cache::stamp();
        m_catalogue.synced(std::move(synced->gaps), now());
        syncEnded(generation, Outcome{Outcome::Kind::Synced});
        updateInfo();
        releaseFreedMemory();
        Q_EMIT refreshFinished();
        co_return;
    }
    const SyncFailure failure = SyncFailure::from(error);
    if (failure.kind() == SyncFailure::Kind::NoToken) {
        m_vm.setHasToken(false);
        syncEnded(generation, Outcome{Outcome::Kind::LastingFailure});
        updateInfo();
        Q_EMIT refreshFinished();
        co_return;
    }
    // The catalogue stays as it was; the notes say why it is not fresh. A
    // locked or silent keyring is not a missing token: the next sync asks again.
    qCWarning(lcGitHub, "Velkarin: refresh failed: %s", qUtf8Printable(failure.logLine()));
    if (failure.kind() == SyncFailure::Kind::RateLimited) {
        syncEnded(generation, Outcome::rateLimited(failure.wait()));
        // Repeated limits wait longer than GitHub named: the note gives the scheduler's time.
        const QDateTime until = m_scheduler.limitedUntil();
        const auto wait = until.isValid() ? std::chrono::ceil<std::chrono::seconds>(
                                                std::chrono::milliseconds(now().msecsTo(until)))
                                          : failure.wait();
        m_catalogue.failed(SyncFailure::rateLimited(failure.httpStatus(), wait), now());
    } else {
        m_catalogue.failed(failure, now());
        syncEnded(generation, Outcome{outcomeKind(failure)});
    }
    if (failure.kind() == SyncFailure::Kind::Unauthorized) {
        // The same token would be refused again: only a new one is worth a sync.
        updateNotes();
        Q_EMIT refreshFinished();
        promptToken(tr("Token invalid or expired."));
        co_return;
    }
    updateInfo();
    Q_EMIT refreshFinished();
}

void AppDelegate::updateInfo()
{
    if (!m_status)
        return;
    if (!m_vm.hasToken()) {
        m_status->setStatusLine(tr("No token set"));
    } else {
        qsizetype repos = 0, orgs = 0;
        for (const Item &item : m_vm.all())
            ++(item.kind() == Kind::Repo ? repos : orgs);
        m_status->setStatusLine(
            counted("AppDelegate", QT_TRANSLATE_NOOP("AppDelegate", "%n repo"),
                    QT_TRANSLATE_NOOP("AppDelegate", "%n repos"), repos)
            + QStringLiteral(" · ")
            + counted("AppDelegate", QT_TRANSLATE_NOOP("AppDelegate", "%n org"),
                      QT_TRANSLATE_NOOP("AppDelegate", "%n orgs"), orgs));
    }
    updateNotes();
}

void AppDelegate::updateNotes()
{
    const QDateTime now = this->now();
    if (m_status)
        m_status->setToolTip(m_catalogue.toolTip(m_status->statusLine(), now));
    QList<PanelNote> notes;
    for (const CatalogueStatus::Note &note : m_catalogue.notes(now)) {
        PanelNote panelNote{note.text, {}, {}};
        if (note.kind == CatalogueStatus::Note::Kind::SingleSignOn) {
            panelNote.link = tokenSettingsUrlFor(m_client.endpoints().webBase());
            panelNote.linkText = tr("Authorise the token…");
        }
        notes.append(panelNote);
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
    if (m_catalogue.failure() && !m_notesTimer.isActive())
        m_notesTimer.start();
    else if (!m_catalogue.failure())
        m_notesTimer.stop();
}

void AppDelegate::promptToken(const QString &message)
{
    // One prompt at a time: refreshes that fail while it is open must not stack more.
    if (m_prompting)
        return;
    m_prompting = true;
    const auto done = qScopeGuard([this] { m_prompting = false; });
    TokenPrompt prompt(
        message, m_tokenPageUrl,
        [this](const QString &token) {
            // Off the GUI thread: the keyring may show its unlock prompt and wait for the user.
            return QtConcurrent::run([token] { return Keychain::set(token, Keychain::Unlock::Ask); })
                .then(this, &promptOutcome);
        },
        [](const QUrl &url) { ExternalProgram::openUrl(url); });
    prompt.setWindowIcon(AppIcons::appIcon());
    if (m_status)
        prompt.addAction(m_status->quitAction());
    hidePanel();
    m_prompt = &prompt;
    prompt.exec();
    m_prompt = nullptr;
    if (prompt.stored()) {
        m_vm.setHasToken(true);
        // None of the old token's waits; its sync, if one runs, stops before its next request.
        m_scheduler.newToken();
    }
}

void AppDelegate::setTokenClicked()
{
    // A token stored while the keyring is still clearing could be the one it
    // clears: the prompt opens once the clear has ended.
    if (m_scheduler.isClearing()) {
        m_promptAfterClear = true;
        return;
    }
    promptToken(tr("Classic PAT with repo + read:org scopes."));
}

void AppDelegate::clearTokenClicked()
{
    // The prompt open may be storing a token at this moment; it is the answer.
    if (bringPromptForward())
        return;
    runClearToken();
}

QCoro::Task<> AppDelegate::runClearToken()
{
    // The clear under way answers this click too.
    if (m_scheduler.isClearing())
        co_return;
    QPointer<AppDelegate> self(this);
    // Until the keyring has answered, no sync starts (one would read the token
    // being cleared), and none under way may touch the catalogue or the cache.
    m_scheduler.beginClear();
    m_catalogue.setRefreshing(false);
    updateNotes();
    const Keychain::ClearOutcome outcome = co_await QtConcurrent::run(m_keyringClear);
    // Nothing can write them any more: no sync started during the clear, and
    // those from before it stop before their save.
    if (outcome == Keychain::ClearOutcome::Cleared)
        forgetSavedCatalogue();
    if (!self)
        co_return;
    if (outcome != Keychain::ClearOutcome::Cleared) {
        // The token is still stored: saying it was cleared would be untrue.
        auto *box = new QMessageBox(QMessageBox::Warning, tr("Velkarin"), tr("The GitHub token was not cleared."),
                                    QMessageBox::Ok);
        box->setInformativeText(outcome == Keychain::ClearOutcome::Locked
                                    ? tr("The keyring stayed locked. Unlock it when asked, then try again.")
                                    : tr("The keyring (Secret Service) did not answer."));
        box->setAttribute(Qt::WA_DeleteOnClose);
        DialogLook::apply(box);
        box->open();
        // What was asked for meanwhile runs now.
        m_scheduler.endClear(false);
        Q_EMIT tokenCleared(false);
        promptIfAskedDuringClear();
        co_return;
    }
    m_vm.setHasToken(false);
    m_vm.setItems({});
    m_catalogue.reset();
    m_cacheStamp = Cache::stamp();
    updateInfo();
    m_scheduler.endClear(true);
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
    if (Cache::stamp() != m_cacheStamp)
        reloadCache();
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

} // namespace velkarin
