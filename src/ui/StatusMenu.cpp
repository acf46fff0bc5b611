#include "ui/StatusMenu.h"

#include "platform/TrayHost.h"
#include "ui/AppIcons.h"

#include <QAction>
#include <QLoggingCategory>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

namespace velkarin {

namespace {

Q_LOGGING_CATEGORY(lcTray, "velkarin.tray", QtWarningMsg)

} // namespace

StatusMenu::StatusMenu(const QString &iconName, QObject *parent)
    : QObject(parent)
    , m_iconName(iconName)
    , m_menu(new QMenu)
{
    m_menu->setObjectName(QStringLiteral("statusMenu"));
    m_info = m_menu->addAction(QStringLiteral("Velkarin"));
    m_info->setEnabled(false);
    m_menu->addSeparator();

    m_search = m_menu->addAction(QString());
    setHotKeyText(QString());
    connect(m_search, &QAction::triggered, this, &StatusMenu::searchRequested);

    m_setUpHotKey = m_menu->addAction(tr("Set up Ctrl+Super+G…"));
    m_setUpHotKey->setVisible(false);
    connect(m_setUpHotKey, &QAction::triggered, this, &StatusMenu::setUpHotKeyRequested);

    QAction *refresh = m_menu->addAction(tr("Refresh now"));
    refresh->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(refresh, &QAction::triggered, this, &StatusMenu::refreshRequested);
    m_menu->addSeparator();

    connect(m_menu->addAction(tr("Accounts…")), &QAction::triggered, this, &StatusMenu::accountsRequested);
    connect(m_menu->addAction(tr("Set GitHub token…")), &QAction::triggered, this,
            &StatusMenu::setTokenRequested);
    connect(m_menu->addAction(tr("Clear token")), &QAction::triggered, this,
            &StatusMenu::clearTokenRequested);
    m_menu->addSeparator();

    connect(m_menu->addAction(tr("Check for Updates…")), &QAction::triggered, this,
            &StatusMenu::checkForUpdatesRequested);
    m_menu->addSeparator();

    m_quit = m_menu->addAction(tr("Quit Velkarin"));
    m_quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(m_quit, &QAction::triggered, this, &StatusMenu::quitRequested);
}

StatusMenu::~StatusMenu()
{
    delete m_menu;
}

void StatusMenu::makeTrayIcon()
{
    if (m_tray)
        return;
    m_tray = new QSystemTrayIcon(this);
    m_tray->setIcon(AppIcons::trayIcon(m_iconName));
    m_tray->setToolTip(m_toolTip);
    m_tray->setContextMenu(m_menu);
    // A plain click shows the search panel on every tray. StatusNotifierItem
    // hosts show the menu themselves on right click; a menu popped up here
    // would have no parent to anchor to, and some compositors map such a menu
    // as an ordinary window.
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            Q_EMIT searchRequested();
    });
    m_tray->show();
}

bool StatusMenu::trayShown() const
{
    return m_tray && QSystemTrayIcon::isSystemTrayAvailable();
}

void StatusMenu::showTrayIcon()
{
    // Qt picks its tray protocol at the first icon: made only once the desktop's tray can show it.
    TrayHost::whenUsable(this, [this] { makeTrayIcon(); });
    if (trayShown())
        return;
    // Programs started at login often come before the desktop's panel: say so
    // only when no tray has come after a while.
    QTimer::singleShot(trayGrace, this, [this] {
        if (!trayShown()) {
            qCWarning(lcTray, "Velkarin: no system tray found; open the panel with Ctrl+Super+G or "
                              "`velkarin --toggle` and right-click it for the menu");
        }
    });
}

void StatusMenu::refreshIcon()
{
    if (m_tray)
        m_tray->setIcon(m_tray->icon());
}

void StatusMenu::notify(const QString &text)
{
    if (trayShown())
        m_tray->showMessage(QStringLiteral("Velkarin"), text, QSystemTrayIcon::Information, 5000);
}

void StatusMenu::setStatusLine(const QString &text)
{
    m_info->setText(text);
}

void StatusMenu::setToolTip(const QString &text)
{
    // Every change is a D-Bus signal to the tray host; panel shows rewrite the same text.
    if (m_toolTip == text)
        return;
    m_toolTip = text;
    if (m_tray)
        m_tray->setToolTip(text);
}

void StatusMenu::setHotKeyText(const QString &combination)
{
    // "&" marks a mnemonic in menu texts; doubled, it shows as itself. The
    // combination is the global hot key, in the desktop's words; it needs no
    // menu shortcut of its own.
    QString text = tr("Search repos & orgs").replace(u'&', QStringLiteral("&&"));
    if (!combination.isEmpty())
        text += u'\t' + combination;
    m_search->setText(text);
}

void StatusMenu::setHotKeySetupOffered(bool offered)
{
    m_setUpHotKey->setVisible(offered);
}

QString StatusMenu::statusLine() const
{
    return m_info->text();
}

} // namespace velkarin
