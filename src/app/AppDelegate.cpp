#include "AppDelegate.h"

#include "AppIcons.h"
#include "BuildConfig.h"
#include "Cache.h"
#include "Compositor.h"
#include "GHError.h"
#include "GlobalHotKey.h"
#include "Keychain.h"
#include "SearchPanel.h"
#include "SearchView.h"
#include "StatusMenu.h"
#include "TokenPrompt.h"
#include "UpdateCheck.h"

#include <QApplication>
#include <QDesktopServices>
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

// One plain sentence for the token prompt; empty when the token was stored.
QString storeFailureText(std::optional<Keychain::StoreFailure> failure)
{
    if (!failure)
        return {};
    switch (*failure) {
    case Keychain::StoreFailure::NoService:
        return AppDelegate::tr("no keyring (Secret Service) is running on this desktop.");
    case Keychain::StoreFailure::NoCollection:
        return AppDelegate::tr("the keyring has no default collection to keep it in.");
    case Keychain::StoreFailure::Refused:
        return AppDelegate::tr("the keyring refused it (it may be locked).");
    case Keychain::StoreFailure::TimedOut:
        return AppDelegate::tr("the keyring did not answer in time (it may be waiting to be unlocked).");
    }
    return {};
}

} // namespace

AppDelegate::AppDelegate(GitHubEndpoints endpoints, std::chrono::milliseconds requestTimeout, QObject *parent)
    : QObject(parent)
    , m_client(std::move(endpoints), requestTimeout)
    , m_tokenPageUrl(tokenPageUrlFor(m_client.endpoints().webBase()))
{
    m_refreshTimer.setInterval(refreshInterval);
    m_refreshTimer.setSingleShot(false);
    // The timer is owned by the controller, so its action can never outlive it.
    connect(&m_refreshTimer, &QTimer::timeout, this, &AppDelegate::refresh);
}

AppDelegate::~AppDelegate()
{
    delete m_panel;
}

QUrl AppDelegate::tokenPageUrlFor(const QString &webBase)
{
    QUrl url(webBase + QStringLiteral("/settings/tokens/new"));
    url.setQuery(QStringLiteral("scopes=repo,read:org&description=Velkarin"));
    return url;
}

void AppDelegate::launch()
{
    qApp->setWindowIcon(AppIcons::appIcon());

    m_status = std::make_unique<StatusMenu>(QString::fromUtf8(build::appId) + QStringLiteral("-symbolic"));
    connect(m_status.get(), &StatusMenu::searchRequested, this, &AppDelegate::showPanel);
    connect(m_status.get(), &StatusMenu::refreshRequested, this, &AppDelegate::refresh);
    connect(m_status.get(), &StatusMenu::setTokenRequested, this, &AppDelegate::setTokenClicked);
    connect(m_status.get(), &StatusMenu::clearTokenRequested, this, &AppDelegate::clearTokenClicked);
    connect(m_status.get(), &StatusMenu::checkForUpdatesRequested, this, &AppDelegate::checkForUpdatesClicked);
    connect(m_status.get(), &StatusMenu::quitRequested, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    m_status->showTrayIcon();

    // The view model outlives nothing it calls: the panel belongs to this controller.
    m_vm.onClose = [self = QPointer<AppDelegate>(this)] {
        if (self)
            self->hidePanel();
    };
    m_vm.setHasToken(Keychain::has());
    m_vm.setItems(Cache::load());
    updateInfo();
    registerHotKey();

    if (Keychain::has())
        refresh();
    else
        promptToken(tr("Paste a GitHub token to begin."));

    m_refreshTimer.start();
}

void AppDelegate::registerHotKey()
{
    GlobalHotKey::create(
        Qt::Key_G, Qt::ControlModifier | Qt::MetaModifier,
        [self = QPointer<AppDelegate>(this)] {
            if (self)
                self->togglePanel();
        },
        this, [this](std::unique_ptr<GlobalHotKey> hotKey) { m_hotKey = std::move(hotKey); },
        tr("Show or hide the Velkarin search panel"));
}

void AppDelegate::refresh()
{
    runRefresh();
}

QCoro::Task<> AppDelegate::runRefresh()
{
    QPointer<AppDelegate> self(this);
    const quint64 clearsAtStart = m_clears;
    enum class Outcome { Synced, NoToken, Unauthorized, Failed } outcome = Outcome::Failed;
    Items items;
    try {
        items = co_await m_client.sync();
        outcome = Outcome::Synced;
    } catch (const GHError &error) {
        if (error.errorCase() == GHError::Case::NoToken)
            outcome = Outcome::NoToken;
        else if (error.errorCase() == GHError::Case::Unauthorized)
            outcome = Outcome::Unauthorized;
    } catch (...) {
        // Transport and decoding failures: keep what we have, only the status line is rewritten.
    }
    if (!self)
        co_return;
    if (outcome == Outcome::Synced && m_clears != clearsAtStart) {
        // The token was cleared while this sync ran on the old one: undo its
        // cache write and keep the cleared state.
        Cache::save({});
        outcome = Outcome::Failed;
    }
    switch (outcome) {
    case Outcome::Synced:
        m_vm.setHasToken(true);
        m_vm.setItems(std::move(items));
        updateInfo();
        releaseFreedMemory();
        break;
    case Outcome::NoToken:
        m_vm.setHasToken(false);
        updateInfo();
        break;
    case Outcome::Unauthorized:
        Q_EMIT refreshFinished();
        promptToken(tr("Token invalid or expired."));
        co_return;
    case Outcome::Failed:
        updateInfo();
        break;
    }
    Q_EMIT refreshFinished();
}

void AppDelegate::updateInfo()
{
    if (!m_status)
        return;
    if (!m_vm.hasToken()) {
        m_status->setStatusLine(tr("No token set"));
        return;
    }
    qsizetype repos = 0, orgs = 0;
    for (const Item &item : m_vm.all())
        ++(item.kind() == Kind::Repo ? repos : orgs);
    m_status->setStatusLine(tr("%1 repos · %2 orgs").arg(repos).arg(orgs));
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
        [](const QString &token) { return storeFailureText(Keychain::set(token)); },
        [](const QUrl &url) { QDesktopServices::openUrl(url); });
    prompt.setWindowIcon(AppIcons::appIcon());
    hidePanel();
    m_prompt = &prompt;
    prompt.exec();
    m_prompt = nullptr;
    if (prompt.stored()) {
        m_vm.setHasToken(true);
        refresh();
    }
}

void AppDelegate::setTokenClicked()
{
    promptToken(tr("Classic PAT with repo + read:org scopes."));
}

void AppDelegate::clearTokenClicked()
{
    ++m_clears;
    Keychain::clear();
    m_vm.setHasToken(false);
    m_vm.setItems({});
    Cache::save({});
    updateInfo();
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
    QMessageBox box;
    box.setWindowTitle(tr("Velkarin updates"));
    box.setIconPixmap(AppIcons::appIcon().pixmap(64));
    QPushButton *open = nullptr;
    QUrl page;
    if (std::holds_alternative<UpdateCheck::Disabled>(outcome)) {
        box.setText(tr("Update checks are off in this build."));
        box.setInformativeText(tr("Your package manager keeps Velkarin up to date."));
    } else if (const auto *upToDate = std::get_if<UpdateCheck::UpToDate>(&outcome)) {
        box.setText(tr("Velkarin %1 is up to date.").arg(QString::fromUtf8(build::version)));
        Q_UNUSED(upToDate);
    } else if (const auto *available = std::get_if<UpdateCheck::Available>(&outcome)) {
        box.setText(tr("Version %1 is available.").arg(available->version));
        box.setInformativeText(tr("You have version %1.").arg(QString::fromUtf8(build::version)));
        open = box.addButton(tr("Open release page"), QMessageBox::AcceptRole);
        page = available->page;
    } else if (const auto *failed = std::get_if<UpdateCheck::Failed>(&outcome)) {
        box.setText(tr("Could not check for updates."));
        box.setInformativeText(failed->reason);
    }
    box.addButton(open ? QMessageBox::Close : QMessageBox::Ok);
    box.exec();
    if (open && box.clickedButton() == open)
        QDesktopServices::openUrl(page);
}

void AppDelegate::buildPanel()
{
    m_view = new SearchView(&m_vm);
    m_panel = new SearchPanel(m_view);
    if (m_status)
        m_view->setContextMenu(m_status->menu());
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

void AppDelegate::showPanel()
{
    if (bringPromptForward())
        return;
    if (!m_panel)
        buildPanel();
    m_panel->setClippedToShape(!Compositor::isActive());
    m_vm.setHasToken(Keychain::has());
    m_vm.setItems(Cache::load());
    m_vm.setQuery(QString());
    m_vm.setFocusTick(m_vm.focusTick() + 1);
    m_panel->present();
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
